// Message files: the message as plain text that shows its dots. A header and version line, the
// selected font and the cursor, then four display lines of 72 columns, each a marker row ('^'
// where a column starts a character) and seven dot rows ('#' lit). Pure code, no files or host.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "data_area.h"

namespace message {

inline constexpr std::string_view kHeader = "QUELM MESSAGE 1";
inline constexpr int kFirstFont = 1;
inline constexpr int kLastFont = 6;

// What a message file holds: the 288 column bytes of CHAR_BUF, the font and NEW_CURSOR.
struct Message {
    std::array<std::uint8_t, kColumns> columns;
    int font = kFirstFont;  // 1 to 6
    int cursor = 0;         // 0 to 287

    bool operator==(const Message&) const = default;
};

// The message of a fresh start: every column blank, font 1, the cursor at 0.
Message blank_message();

// Whether every column is blank (what a fresh start or an erase leaves).
bool is_blank(const Message& message);

// The message file's text, lines ending in LF.
std::string format_message(const Message& message);

// Where a message file breaks the format: 1-based line and column, and what was expected there.
struct FormatError {
    long line = 1;
    long column = 1;
    std::string expected;
};

// Reads a message file's text, LF or CRLF lines. Every rule is checked: a file is either read
// whole or refused.
std::variant<Message, FormatError> parse_message(std::string_view text);

// "FILE:LINE:COLUMN: what was expected".
std::string describe(const FormatError& error, std::string_view file);

}  // namespace message
