/*
 * Escapes text for messages one UTF-8 character at a time: printable characters pass through, and
 * the bytes of the rest become \xNN. The three public functions share escape() and differ only in
 * their quotes and character limit. At each position escape() has utf8_sequence() measure and
 * decode the character, then printable() decides whether it is copied or handed to
 * append_escaped().
 */
#include "io/words.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace io {

namespace {

// The length of the UTF-8 sequence at the start of `text` and its code point, or 0 when the
// bytes there are no valid sequence.
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
    // `text` must not be empty; the loop in escape() calls this only while bytes are left.
    const auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    // Indexed by length: E0 80 80 decodes to 0, under the 0x800 a three-byte sequence must reach,
    // so it is refused.
    constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < kSmallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
        return 0;  // overlong, too large, or a surrogate
    return length;
}

bool printable(char32_t c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
    if ((c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF)
        return false;
    return true;
}

void append_escaped(std::string& out, std::string_view bytes) {
    for (const char byte : bytes) {
        std::array<char, 5> hex{};
        // The cast keeps a negative char from widening to eight hex digits; four characters and
        // the terminator fill `hex`.
        std::snprintf(hex.data(), hex.size(), "\\x%02X", static_cast<std::uint8_t>(byte));
        out += hex.data();
    }
}

std::string escape(std::string_view text, std::size_t max_characters) {
    std::string out;
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < text.size() && characters < max_characters) {
        char32_t code_point = 0;
        const std::size_t length = utf8_sequence(text.substr(at), code_point);
        // An invalid sequence gives up one byte, so the loop still advances and decoding restarts
        // at the next byte.
        const std::string_view character = text.substr(at, length ? length : 1);
        if (length && printable(code_point))
            out += character;
        else
            append_escaped(out, character);
        at += character.size();
        // An escaped character counts once, however long its output: U+200E is one character here
        // but writes twelve.
        ++characters;
    }
    if (at < text.size()) out += "...";
    return out;
}

}  // namespace

std::string quoted_text(std::string_view text) {
    return "'" + escape(text, std::string_view::npos) + "'";
}

std::string escaped_text(std::string_view text) {
    return escape(text, std::string_view::npos);
}

std::string quoted_token(std::string_view token) {
    return "'" + escape(token, kQuotedTokenCharacters) + "'";
}

}  // namespace io
