/*
 * Keeps one hex token in a file and recognises loopback addresses. Loading reads the file first
 * and draws, writes and returns a new token only when that yields nothing, so later starts find
 * the same one.
 */
#include "service/token.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "io/output.h"

namespace service {
namespace {

constexpr std::size_t kTokenBytes = 32;

}  // namespace

std::string read_token(const std::string& path) {
    std::ifstream in(path);
    std::string token;
    std::getline(in, token);
    // Any length but 64 counts as no token, so load_or_make_token then writes a new one over it.
    return token.size() == 2 * kTokenBytes ? token : "";
}

io::Result<std::string> load_or_make_token(const std::string& path) {
    if (std::string token = read_token(path); !token.empty()) {
        struct stat info {};
        // Any group or other bit refuses the token: 0640 & 077 is 040.
        if (stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
            return io::Result<std::string>::failure("the token file '" + path +
                                                    "' may be read by others: chmod 600 it");
        return token;
    }
    unsigned char bytes[kTokenBytes];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return io::Result<std::string>::failure(std::string("no random bytes for the token: ") +
                                                std::strerror(errno));
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        // High digit first: 0xA7 becomes "a7".
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    const mode_t old = umask(077);  // the file is made 0600
    std::string error;
    const std::string text = token + "\n";
    const bool written = io::write_file(
        {"token", path}, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        error);
    umask(old);
    if (!written) return io::Result<std::string>::failure(error);
    // The umask acts only on a newly created file; one already there keeps its mode until this.
    chmod(path.c_str(), 0600);
    return token;
}

bool is_loopback(const std::string& address) {
    if (address == "localhost" || address == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

}  // namespace service
