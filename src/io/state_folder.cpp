/*
 * Works out where the programs keep their lasting data from the environment, and makes folders
 * there on demand. state_folder only composes a path and leaves the disk alone; state_subfolder
 * adds a name to it and has make_private_folders create what is missing. An empty string stands
 * for failure in both.
 */
#include "io/state_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "io/windows/posix_files.h"

namespace io {

namespace {

bool absolute_folder(const char* path) {
#ifdef _WIN32
    // Each test stops at the terminating null, so a short string is not read past its end: "C:\\x"
    // passes, "C:" and "C:x" do not.
    return path && ((path[0] && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
                    (path[0] == '\\' && path[1] == '\\'));
#else
    return path && path[0] == '/';
#endif
}

}  // namespace

bool make_private_folders(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
    // A drive's root ("C:\\") is there or not; it is not made.
    if (slash != std::string::npos && slash > 2 && !make_private_folders(path.substr(0, slash)))
#else
    const std::size_t slash = path.find_last_of('/');
    // With only /a there, /a/b/c recurses to /a, then makes b and c on the way back.
    if (slash != std::string::npos && slash > 0 && !make_private_folders(path.substr(0, slash)))
#endif
        return false;
    // EEXIST counts as made: another process may have created the folder since the stat above.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string state_folder() {
#ifdef _WIN32
    // The user's local application data, %LOCALAPPDATA%\\quelm, as the Windows programs keep
    // what is theirs alone.
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA")) {
        const std::string folder = utf8_text(local);
        if (absolute_folder(folder.c_str())) return folder + "\\quelm";
    }
    return "";
#endif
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
