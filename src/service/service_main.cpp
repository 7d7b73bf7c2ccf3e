#include "service/service_main.h"

#include <iostream>

namespace service {

int service_main(const std::vector<std::string>& args, const std::string& version) {
    if (!args.empty() && args[0] == "--version") {
        std::cout << "quelmd " << version << "\n";
        return 0;
    }
    std::cerr << "quelmd: not yet\n";
    return 2;
}

}  // namespace service
