// quelmd, the sign service: options -> service -> run.
#include <string>
#include <vector>

#include "service/service_main.h"

int main(int argc, char** argv) {
    return service::service_main(std::vector<std::string>(argv + 1, argv + argc), QUELM_VERSION);
}
