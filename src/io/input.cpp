#include "io/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace io {

namespace {

std::string size_words(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

Result<std::string> read_input(const NamedPath& input, std::size_t max_bytes) {
    const std::string prefix = input.option.empty() ? "" : input.option + ": ";
    const std::string words = file_words(input, false);
    const bool standard = input.path == "-";
    const int fd = standard ? STDIN_FILENO : open(input.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result<std::string>::failure(prefix + "cannot read " + words + ": " +
                                                    std::strerror(errno));
    std::string problem, contents;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        problem = words + " is a folder";
    } else {
        char buffer[1 << 16];
        while (problem.empty()) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                problem = "cannot read " + words + ": " + std::strerror(errno);
            } else if (got == 0) {
                break;
            } else if (contents.size() + static_cast<std::size_t>(got) > max_bytes) {
                problem = words + " is larger than " + size_words(max_bytes);
            } else {
                contents.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    if (!standard) close(fd);
    if (problem.empty()) return contents;
    return Result<std::string>::failure(prefix + problem);
}

}  // namespace io
