/*
 * Reads the broker login from a small text file in three stages: it opens the file and checks
 * type, permissions and size on the descriptor, reads the bytes into memory, then parses them line
 * by line. Each failure is returned as a message that starts with the option and path. Line errors
 * give the line's number and not its text, so a mistyped password line does not end up in a log.
 */
#include "service/mqtt/broker_credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace service::mqtt {

namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The mask drops the file-type bits that st_mode also carries: 0100644 becomes "0644". Four octal
// digits and the terminator fit the buffer.
std::string mode_words(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

io::Result<BrokerCredentials> read_broker_credentials(const std::string& path) {
    using R = io::Result<BrokerCredentials>;
    const std::string named = "--mqtt-credentials " + path;
    // The mode is read from the open file, so that what is checked is what is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return R::failure(named + ": cannot be opened");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return R::failure(named + ": is not a regular file");
    }
    // 077 covers the group and other bits. 0640 & 077 is 040, so it is refused, while 0600 and
    // 0400 give 0 and pass.
    if ((info.st_mode & 077) != 0) {
        ::close(fd);
        return R::failure(named + ": has mode " + mode_words(info.st_mode) +
                          ", which lets others read or change it; it must be 0600 (chmod 600)");
    }
    if (info.st_size > static_cast<off_t>(kMaxFileBytes)) {
        ::close(fd);
        return R::failure(named + ": is larger than 64 KiB");
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            ::close(fd);
            return R::failure(named + ": cannot be read");
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        // The file may have grown since fstat, so the loop has its own bound and stops at most one
        // buffer past the limit.
        if (text.size() > kMaxFileBytes) break;
    }
    ::close(fd);

    BrokerCredentials credentials;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // getline leaves the '\r' of a CRLF file on the line, where it would become part of the
        // password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const auto equals = line.find('=');
        // Split at the first '=', so "password=a=b" gives "a=b". Spaces are not trimmed: "username
        // =x" has the key "username " and is refused. When a key is repeated, the last line wins.
        const std::string key = line.substr(0, equals);
        if (equals == std::string::npos || (key != "username" && key != "password"))
            return R::failure(named + ": line " + std::to_string(number) +
                              " is not username=NAME or password=SECRET");
        (key == "username" ? credentials.username : credentials.password) = line.substr(equals + 1);
    }
    // A missing or empty password is accepted; the user name is what the file must have.
    if (credentials.username.empty()) return R::failure(named + ": has no username= line");
    return credentials;
}

}  // namespace service::mqtt
