/*
 * Picks a file name that nobody holds and reserves it at once by creating the file empty; the
 * time-stamped variant only builds a name and hands it to the general claim.
 */
#include "host/message/time_named_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "io/windows/posix_files.h"
#include "io/words.h"

namespace host {

QUELM_WINDOWS_FILE_CALLS

namespace {

// Tries up to this many names before giving up on a folder.
constexpr int kMaxTries = 10'000;

}  // namespace

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

std::string claim_free_name(const std::string& path, std::string& error) {
    const std::filesystem::path wanted(path);
    const std::string extension = wanted.extension().string();
    const std::string stem = (wanted.parent_path() / wanted.stem()).string();
    std::string name = path;
    for (int n = 2; n <= kMaxTries + 1; ++n) {
        // O_EXCL makes the test for a free name and its creation one step, so two programs cannot
        // both win it. The first pass tries `path` itself; n numbers the name after it, so x.png
        // leads to x-2.png.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        // Only a taken name earns another try; other errors end the search.
        if (errno != EEXIST) {
            error = "cannot write " + io::quoted_text(name) + ": " + std::strerror(errno);
            return "";
        }
        name = stem + "-" + std::to_string(n) + extension;
    }
    error = "cannot write " + io::quoted_text(path) + ": every name like it is taken";
    return "";
}

std::string claim_name_by_time(std::string_view extension, std::string& error) {
    return claim_free_name("quelm-" + local_time_stamp() + "." + std::string(extension), error);
}

}  // namespace host
