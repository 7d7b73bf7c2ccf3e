/*
 * Turns the broker URL from the command line into its parts and back into a printable form.
 * Parsing strips the text from the outside in: scheme, trailing slash, user part, then host and
 * port, each step leaving the remainder in `rest`. The user name and password are percent-decoded
 * after they have been split, and the host is kept without IPv6 brackets, which shown() puts back.
 * Error messages are fixed texts that quote nothing from the URL.
 */
#include "service/mqtt/broker_url.h"

#include <cctype>

namespace service::mqtt {

namespace {

// %XX escapes in the user part, as a URL carries a ':' or '@' of a password.
bool percent_decode(const std::string& text, std::string& decoded) {
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%40" decodes to '@', while "%4" at the end is
        // refused. Checking them here also keeps stoi from throwing, or from accepting a sign or
        // space as in "%+4".
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return true;
}

}  // namespace

std::string BrokerUrl::shown() const {
    std::string text = tls ? "mqtts://" : "mqtt://";
    if (!username.empty()) text += username + (password.empty() ? "@" : ":***@");
    // A colon in the host means an IPv6 address, whose brackets were removed in parsing. Host
    // "::1" with port 1883 prints as "[::1]:1883", so the port stays distinguishable.
    const bool ipv6 = host.find(':') != std::string::npos;
    text += ipv6 ? "[" + host + "]" : host;
    return text + ":" + std::to_string(port);
}

io::Result<BrokerUrl> parse_broker_url(const std::string& text) {
    using R = io::Result<BrokerUrl>;
    BrokerUrl url;
    std::string rest;
    if (text.rfind("mqtt://", 0) == 0) {
        rest = text.substr(7);
    } else if (text.rfind("mqtts://", 0) == 0) {
        url.tls = true;
        // The default port for TLS; it stays unless the URL gives a port further down.
        url.port = 8883;
        rest = text.substr(8);
    } else {
        return R::failure("--mqtt: the broker URL must start with mqtt:// or mqtts://");
    }
    // A trailing '/' is allowed; a path is not (the topics have their own prefix option).
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.find('/') != std::string::npos || rest.find('?') != std::string::npos)
        return R::failure(
            "--mqtt: the broker URL has a path or query; give only the host and port "
            "(the topic prefix is --mqtt-prefix)");
    // The last '@' ends the user part, so an unescaped '@' in a password still works:
    // "u:p@ss@host" gives the user part "u:p@ss" and the host "host".
    const auto at = rest.rfind('@');
    if (at != std::string::npos) {
        const std::string user = rest.substr(0, at);
        rest = rest.substr(at + 1);
        // The split at the first ':' comes before decoding, so a "%3A" in the user name becomes a
        // colon of the name and does not start the password. Without a colon, substr(0, npos)
        // takes the whole part as the name.
        const auto colon = user.find(':');
        if (!percent_decode(user.substr(0, colon), url.username) ||
            (colon != std::string::npos && !percent_decode(user.substr(colon + 1), url.password)))
            return R::failure("--mqtt: the broker URL's user part has a bad %-escape");
        if (url.username.empty())
            return R::failure("--mqtt: the broker URL has an '@' but no user name");
    }
    std::string port_text;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos)
            return R::failure("--mqtt: the broker URL's [address] has no ']'");
        url.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return R::failure("--mqtt: the broker URL's port is bad");
            port_text = after.substr(1);
        }
    } else {
        const auto colon = rest.rfind(':');
        url.host = rest.substr(0, colon);
        if (colon != std::string::npos) port_text = rest.substr(colon + 1);
    }
    if (url.host.empty()) return R::failure("--mqtt: the broker URL names no host");
    for (const char c : url.host)
        if (std::iscntrl(static_cast<unsigned char>(c)) || c == ' ')
            return R::failure("--mqtt: the broker URL's host has a space or control character");
    // An empty `rest` has already been refused for naming no host, so back() has a character to
    // read.
    if (!port_text.empty() || (at == std::string::npos && rest.back() == ':')) {
        // With at most five digits and nothing else, stoi can neither throw nor overflow. "70000"
        // gets past this check and is refused by the range check below.
        if (port_text.empty() || port_text.size() > 5 ||
            port_text.find_first_not_of("0123456789") != std::string::npos)
            return R::failure("--mqtt: the broker URL's port must be a number from 1 to 65535");
        url.port = std::stoi(port_text);
        if (url.port < 1 || url.port > 65535)
            return R::failure("--mqtt: the broker URL's port must be a number from 1 to 65535");
    }
    return url;
}

}  // namespace service::mqtt
