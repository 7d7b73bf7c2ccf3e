#include "host/message/time_named_file.h"

#include <ctime>
#include <filesystem>

namespace host {

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

std::string unused_name_by_time(std::string_view extension) {
    const std::string stem = "quelm-" + local_time_stamp();
    const std::string dot_extension = "." + std::string(extension);
    std::string name = stem + dot_extension;
    for (int n = 2; std::filesystem::exists(name); ++n)
        name = stem + "-" + std::to_string(n) + dot_extension;
    return name;
}

}  // namespace host
