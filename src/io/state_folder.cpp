#include "io/state_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace io {

namespace {

bool absolute_folder(const char* path) {
    return path && path[0] == '/';
}

}  // namespace

bool make_private_folders(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_private_folders(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string state_folder() {
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); absolute_folder(xdg))
        return std::string(xdg) + "/quelm";
    if (const char* home = std::getenv("HOME"); absolute_folder(home))
        return std::string(home) + "/.local/state/quelm";
    return "";
}

std::string state_subfolder(const std::string& sub) {
    const std::string state = state_folder();
    if (state.empty()) return "";
    const std::string path = state + "/" + sub;
    return make_private_folders(path) ? path : "";
}

}  // namespace io
