/*
 * Puts finished output in place by filling a sibling temporary file and renaming it.
 * write_file_atomically supplies the code that dumps the bytes, and write_via_temporary runs that,
 * or another caller's writer, between creating the temporary file and the rename. Failures come
 * back as text, in an error string or as output_path_problem's return value; that check creates
 * nothing, so it can run before there is anything to write.
 */
#include "host/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace host {

namespace {

std::string folder_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare name such as "out.wav" has an empty parent, which stands for the current folder.
    return parent.empty() ? std::string(".") : parent.string();
}

// Creates an empty temporary file beside `path`; returns its path, or "" with `error` set.
std::string make_temporary(const std::string& path, std::string& error) {
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".tmp-XXXXXX";
    // sizeof counts the terminating NUL, which mkstemp needs because it edits a C string in place.
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a file beside '" + path + "': " + std::strerror(errno);
        return "";
    }
    // mkstemp gives access to the owner alone, and the rename would carry that mode over to the
    // target.
    fchmod(fd, 0644);
    close(fd);
    return std::string(name.data());
}

}  // namespace

bool write_via_temporary(const std::string& path,
                         const std::function<bool(const std::string&, std::string&)>& write,
                         std::string& error) {
    const std::string temp = make_temporary(path, error);
    if (temp.empty()) return false;
    if (!write(temp, error)) {
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           std::string& error) {
    return write_via_temporary(
        path,
        [&](const std::string& temp, std::string& why) {
            std::FILE* file = std::fopen(temp.c_str(), "wb");
            if (!file) {
                why = "cannot write '" + path + "': " + std::strerror(errno);
                return false;
            }
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            // Closing flushes stdio's buffer, so a full disk may show up only here. It also runs
            // after a short write, so the handle is released either way.
            const bool closed = std::fclose(file) == 0;
            if (!written || !closed) why = "cannot write '" + path + "': " + std::strerror(errno);
            return written && closed;
        },
        error);
}

std::string output_path_problem(const std::string& path) {
    if (path.empty()) return "an empty file name";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return "'" + path + "' is a folder";
    const std::string folder = folder_of(path);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "cannot write '" + path + "': no folder '" + folder + "'";
    if (access(folder.c_str(), W_OK) != 0)
        return "cannot write '" + path + "': folder '" + folder + "' is not writable";
    return "";
}

}  // namespace host
