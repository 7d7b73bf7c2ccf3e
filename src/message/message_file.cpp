/*
 * Writes a message as rows of text characters and reads such text back strictly. Both directions
 * share one mapping from row to bit, so a column byte is spread over eight rows when written and
 * gathered from them by OR when read. The parser splits the text into numbered lines first, then
 * consumes them in file order through one index. The first failure is stored with its position,
 * and the false returned with it stops the parse.
 */
#include "message/message_file.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace message {

namespace {

constexpr char kMarked = '^', kLit = '#', kUnlit = '.';
constexpr int kRowsPerDisplayLine = 1 + model::kGlyphRows;  // the marker row, then the dot rows

// One line of the file without its LF (and the CR of a CRLF).
struct Line {
    // A view into the caller's text, which must outlive the parser.
    std::string_view text;
    long number = 0;
};

// A final LF does not start another line: "a\n" gives one line, "a\n\n" gives two, the second
// empty.
std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    long number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without an LF `end` is npos, and substr() then takes all that is left.
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back({line, number++});
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// `text` as it may be quoted in a message: at most 40 characters, printable ones as they are,
// anything else escaped.
std::string quoted(std::string_view text) {
    constexpr std::size_t kMaxQuoted = 40;
    std::string out = "'";
    for (const char c : text.substr(0, kMaxQuoted)) {
        // Works on bytes, not UTF-8 sequences, so a two-byte letter becomes two escapes. The
        // unsigned cast keeps bytes from 0x80 up from being sign-extended where char is signed.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
    }
    return out + (text.size() > kMaxQuoted ? "'..." : "'");
}

// The bit a row of a display line shows: the marker, then the dots from the top.
std::uint8_t row_bit(int row) {
    // Row 1 gives bit 0 and row 7 gives bit 6.
    return row == 0 ? model::kMarker : static_cast<std::uint8_t>(1u << (row - 1));
}

std::string ordinal_row(int row) {
    return row == 0 ? "the marker row" : "dot row " + std::to_string(row - 1);
}

class Parser {
  public:
    explicit Parser(std::string_view text) : lines_(split_lines(text)) {}

    std::variant<Message, FormatError> parse() {
        Message m;
        // The rows are ORed into the columns, so they have to start at zero.
        m.columns.fill(0);
        // The chain relies on || running left to right and stopping at the first failure, which
        // has set error_. Comments are accepted only at these three places: inside a display line
        // a leading '#' is a lit dot.
        if (!header() || !skip_comments() || !number_line("font ", kFirstFont, kLastFont, m.font) ||
            !skip_comments() || !number_line("cursor ", 0, kLastColumn, m.cursor) ||
            !skip_comments())
            return *error_;
        for (int k = 0; k < kDisplayLines; ++k)
            if (!display_line(k, m)) return *error_;
        // Just one extra empty line is tolerated; a second one fails the check below.
        if (next_ < lines_.size() && lines_[next_].text.empty()) ++next_;  // a trailing empty line
        if (next_ < lines_.size()) {
            fail(lines_[next_].number, 1, "expected the end of the file after display line 4");
            return *error_;
        }
        return m;
    }

  private:
    // Always returns false, so that a caller can record the error and give up in one return
    // statement.
    bool fail(long line, long column, std::string expected) {
        error_ = FormatError{line, column, std::move(expected)};
        return false;
    }
    // The line to read next, or nullptr at the end of the file (which is then the error).
    const Line* take(const std::string& expected) {
        if (next_ < lines_.size()) return &lines_[next_++];
        const long after = lines_.empty() ? 1 : lines_.back().number + 1;
        fail(after, 1, "the file ends here; " + expected);
        return nullptr;
    }
    // The line breaks the format at `at`; `length` characters from there are quoted.
    bool mismatch(const Line& line, std::size_t at, const std::string& expected,
                  std::size_t length = 1) {
        const std::string found = at < line.text.size()
                                      ? ", found " + quoted(line.text.substr(at, length))
                                      : ", found the line's end";
        return fail(line.number, static_cast<long>(at) + 1, expected + found);
    }

    bool header() {
        const std::string expected = "expected '" + std::string(kHeader) + "'";
        const Line* line = take(expected);
        if (!line) return false;
        if (line->text == kHeader) return true;
        // The four-iterator form stops at the shorter end. A line that merely continues the
        // header, such as one ending in "12", differs at index 15 and is reported at column 16.
        const auto differs =
            std::mismatch(kHeader.begin(), kHeader.end(), line->text.begin(), line->text.end());
        return mismatch(*line, static_cast<std::size_t>(differs.first - kHeader.begin()), expected);
    }

    // Returns true in every case, only to fit the chain in parse().
    bool skip_comments() {
        while (next_ < lines_.size() && lines_[next_].text.starts_with('#')) ++next_;
        return true;
    }

    // "NAME N" with N a decimal number from `low` to `high`, no sign and no leading zero.
    bool number_line(std::string_view name, int low, int high, int& value) {
        const std::string expected = "expected '" + std::string(name) + "N' with N from " +
                                     std::to_string(low) + " to " + std::to_string(high);
        const Line* line = take(expected);
        if (!line) return false;
        const std::string_view text = line->text;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (i >= text.size() || text[i] != name[i]) return mismatch(*line, i, expected);
        const std::string_view digits = text.substr(name.size());
        std::size_t length = 0;
        long number = 0;
        // Stopping once the number exceeds `high` keeps long digit strings from overflowing: with
        // a limit of 287, "9999" stops at 999.
        while (length < digits.size() && digits[length] >= '0' && digits[length] <= '9' &&
               number <= high)
            number = number * 10 + (digits[length++] - '0');
        // A character that is not a digit is reported at its own place: "font 3x" fails at column
        // 7. A number already too large goes on to the check below, which quotes it whole.
        if (length < digits.size() && number <= high)
            return mismatch(*line, name.size() + length, expected);
        // A lone "0" passes this test; "03" does not.
        const bool leading_zero = length > 1 && digits[0] == '0';
        if (length == 0 || leading_zero || number < low || number > high)
            return mismatch(*line, name.size(), expected, digits.size());
        value = static_cast<int>(number);
        return true;
    }

    // Consumes nine lines: the empty one, the marker row and seven dot rows.
    bool display_line(int k, Message& m) {
        const std::string which = " of display line " + std::to_string(k + 1);
        const std::string want_empty =
            "expected an empty line before display line " + std::to_string(k + 1);
        const Line* empty = take(want_empty);
        if (!empty) return false;
        if (!empty->text.empty()) return mismatch(*empty, 0, want_empty);
        for (int row = 0; row < kRowsPerDisplayLine; ++row) {
            const char set = row == 0 ? kMarked : kLit;
            const std::string expected = std::string("expected '") + set + "' or '" + kUnlit +
                                         "' (" + ordinal_row(row) + which + ", " +
                                         std::to_string(kLineColumns) + " columns)";
            const Line* line = take(expected);
            if (!line) return false;
            for (std::size_t c = 0; c < kLineColumns; ++c) {
                // Also catches a line that is too short, which mismatch() then reports as the
                // line's end.
                if (c >= line->text.size() || (line->text[c] != set && line->text[c] != kUnlit))
                    return mismatch(*line, c, expected);
                if (line->text[c] != set) continue;
                // For k = 1 and c = 5 this is column 77; each of the eight rows adds its own bit
                // there.
                m.columns[static_cast<std::size_t>(k * kLineColumns) + c] |= row_bit(row);
            }
            if (line->text.size() > kLineColumns)
                return mismatch(*line, kLineColumns,
                                "expected the end of " + ordinal_row(row) + which + " after " +
                                    std::to_string(kLineColumns) + " columns");
        }
        return true;
    }

    std::vector<Line> lines_;
    // Index of the next unread line; it never passes lines_.size().
    std::size_t next_ = 0;
    // Set by fail() alone, and dereferenced only after a step has returned false.
    std::optional<FormatError> error_;
};

}  // namespace

// Font and cursor come from the member defaults; `columns` has none and must be filled.
Message blank_message() {
    Message m;
    m.columns.fill(kBlankColumn);
    return m;
}

// Font and cursor are not looked at, so a blank message may still differ from blank_message().
bool is_blank(const Message& message) {
    return std::all_of(message.columns.begin(), message.columns.end(),
                       [](std::uint8_t c) { return c == kBlankColumn; });
}

// Font and cursor are written unchecked; values outside their ranges give a text that
// parse_message() refuses.
std::string format_message(const Message& message) {
    std::string out = std::string(kHeader) + "\nfont " + std::to_string(message.font) +
                      "\ncursor " + std::to_string(message.cursor) + "\n";
    for (int k = 0; k < kDisplayLines; ++k) {
        out += '\n';
        for (int row = 0; row < kRowsPerDisplayLine; ++row) {
            const std::uint8_t bit = row_bit(row);
            for (int c = 0; c < kLineColumns; ++c) {
                const bool set =
                    message.columns[static_cast<std::size_t>(k * kLineColumns + c)] & bit;
                out += set ? (row == 0 ? kMarked : kLit) : kUnlit;
            }
            out += '\n';
        }
    }
    return out;
}

std::variant<Message, FormatError> parse_message(std::string_view text) {
    return Parser(text).parse();
}

std::string describe(const FormatError& error, std::string_view file) {
    return std::string(file) + ":" + std::to_string(error.line) + ":" +
           std::to_string(error.column) + ": " + error.expected;
}

}  // namespace message
