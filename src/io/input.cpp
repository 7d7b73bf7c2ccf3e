/*
 * Reads a named input whole into a string, or turns what went wrong into a message. Both entry
 * points open a descriptor, ask fstat about that descriptor rather than about the path, and hand
 * it to read_all, which keeps the bound. An empty problem string means success.
 */
#include "io/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/windows/posix_files.h"
#include "io/words.h"

namespace io {

namespace {

std::string size_words(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // 3145728 bytes read "3 MiB" and one byte more reads "3145729 bytes", so a bound is never
    // shown rounded.
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// What a file that is neither a regular file nor a folder is, in a user's words.
std::string kind_words(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Reads `fd` to its end into `contents`; returns "" or what went wrong, with `words` naming it.
std::string read_all(int fd, std::size_t max_bytes, const std::string& words,
                     std::string& contents) {
    contents.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal that arrives before any byte was read is not an error, so the read is tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return "cannot read " + words + ": " + std::strerror(errno);
        if (got == 0) return "";
        // Checked before the append, so `contents` never grows past the bound: exactly `max_bytes`
        // passes, and one byte more is refused without reading on to the end.
        if (contents.size() + static_cast<std::size_t>(got) > max_bytes)
            return words + " is larger than " + size_words(max_bytes);
        contents.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

Result<std::string> read_input(const NamedPath& input, std::size_t max_bytes) {
    const std::string prefix = input.option.empty() ? "" : input.option + ": ";
    const std::string words = file_words(input, false);
    const bool standard = input.path == "-";
    const int fd = standard ? STDIN_FILENO : open(input.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Result<std::string>::failure(prefix + "cannot read " + words + ": " +
                                            std::strerror(errno));
    std::string problem, contents;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        problem = words + " is a folder";
    else
        problem = read_all(fd, max_bytes, words, contents);
    // Standard input belongs to the process and stays open. The error text is already in
    // `problem`, so close() may change errno.
    if (!standard) close(fd);
    if (problem.empty()) return contents;
    return Result<std::string>::failure(prefix + problem);
}

Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    const std::string words = quoted_text(path);
    // Opened without waiting, so that a FIFO with no writer cannot hold the program up.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Result<std::string>::failure("cannot read " + words + ": " + std::strerror(errno));
    std::string problem, contents;
    struct stat info {};
    // The type is settled before the first read. O_NONBLOCK served the open alone and comes off
    // for a regular file, since read_all would report EAGAIN as a failure.
    if (fstat(fd, &info) != 0)
        problem = "cannot read " + words + ": " + std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        problem = words + " is a folder";
    else if (!S_ISREG(info.st_mode))
        problem = words + " is " + kind_words(info.st_mode) + ", not a regular file";
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        problem = "cannot read " + words + ": " + std::strerror(errno);
    else
        problem = read_all(fd, max_bytes, words, contents);
    close(fd);
    if (problem.empty()) return contents;
    return Result<std::string>::failure(problem);
}

}  // namespace io
