/*
 * Checks the names that MQTT topics are built from and derives ids for Home Assistant discovery.
 * One scan for forbidden characters serves both single levels and prefixes, with '/' allowed just
 * for the latter. The checks report a fault as words that start with the caller's name for the
 * value, so they can be shown as they are, while discovery_id refuses nothing and rewrites the
 * name instead.
 */
#include "service/mqtt/topic_names.h"

#include <cstdint>
#include <cstdio>

namespace service::mqtt {

namespace {

// MQTT bounds a whole topic to 65,535 bytes; a level of a few hundred is plenty for a name.
constexpr std::size_t kMaxLevelBytes = 200;

// Reports the first fault in the text; an empty text has none, so callers that mind emptiness test
// for it themselves. Bytes from 0x80 up pass, which lets UTF-8 names through. Without the cast to
// unsigned char they would be negative where char is signed, and would count as control
// characters.
std::optional<std::string> character_fault(const std::string& text, const std::string& what,
                                           bool slash_allowed) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return what + " has a control character, which a topic cannot hold";
        if (c == '+' || c == '#')
            return what + " has '" + std::string(1, c) + "', an MQTT wildcard";
        if (c == '/' && !slash_allowed)
            return what + " has '/', which would make it more than one topic level";
    }
    return std::nullopt;
}

}  // namespace

// The limit counts bytes: a name of 101 two-byte letters is 202 bytes long and is refused.
std::optional<std::string> topic_level_fault(const std::string& name, const std::string& what) {
    if (name.empty()) return what + " is empty";
    if (name.size() > kMaxLevelBytes)
        return what + " is longer than " + std::to_string(kMaxLevelBytes) + " bytes";
    return character_fault(name, what, false);
}

// An empty prefix is valid and comes back empty, so topics then start with the sign's name.
// "home/signs" becomes "home/signs/", and "home/signs/" stays as it is, so callers can append a
// level directly.
io::Result<std::string> checked_prefix(const std::string& prefix, const std::string& option) {
    if (const auto fault = character_fault(prefix, option, true))
        return io::Result<std::string>::failure(*fault);
    if (!prefix.empty() && prefix.front() == '/')
        return io::Result<std::string>::failure(option +
                                                " starts with '/', which makes an empty level");
    if (prefix.find("//") != std::string::npos)
        return io::Result<std::string>::failure(option + " has an empty level ('//')");
    if (prefix.empty() || prefix.back() == '/') return prefix;
    return prefix + "/";
}

// Works byte by byte, so a two-byte UTF-8 letter turns into two underscores. "Bar-1" comes back
// unchanged, while "Bar 1" becomes "Bar_1_" and eight hex digits.
std::string discovery_id(const std::string& name) {
    std::string id;
    bool changed = false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        id += plain ? c : '_';
        changed |= !plain;
    }
    if (!changed) return id;
    // The hash runs over the original name, not over `id`: "a b" and "a.b" both turn into "a_b",
    // and just their hashes keep them apart. The product wraps at 32 bits, as FNV-1a wants.
    // Another hash would give the same names new ids.
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // The suffix takes ten of these bytes: the underscore, eight digits and the terminating zero.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%08x", static_cast<unsigned>(hash));
    return id + suffix;
}

}  // namespace service::mqtt
