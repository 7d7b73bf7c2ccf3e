/*
 * Turns the text of a BDF font into a BdfFont, or into a message naming the line that was refused
 * and why. A Reader walks the text once, line by line: next_line loads the current line and its
 * words, read_font handles the header and then calls read_glyph for each STARTCHAR. All of them
 * share the current line, so a check has to be made before the next call to next_line replaces it.
 * The first refusal ends the reading and is passed straight up, so a partly read font never
 * reaches the caller.
 */
#include "font/bdf_font.h"

#include <charconv>
#include <optional>

namespace font {

namespace {

constexpr long kMaxNumber = 100'000'000;  // larger numbers are refused before any arithmetic
// Bounds the lines between STARTPROPERTIES and ENDPROPERTIES, counting those whose names are
// ignored.
constexpr int kMaxProperties = 4096;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// A refusal at a line of the file.
struct Refusal {
    long line;
    std::string why;
};

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> words_of(std::string_view line) {
    // The words are views into the caller's line, so they live only as long as the text behind it.
    // Runs of blanks give no empty words, and a blank line gives an empty vector, which next_line
    // relies on to skip it.
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
        // False only when trailing blanks ran the scan to the end of the line, where no word
        // begins.
        if (pos > start) words.push_back(line.substr(start, pos - start));
    }
    return words;
}

// What follows the first word of a line, spaces trimmed and a quoted value unquoted ("" inside
// quotes stands for one quote).
std::string value_of(std::string_view line) {
    std::size_t pos = line.find_first_not_of(" \t");
    // From the first word, moves to the blank after it. A line of one word, or of blanks only,
    // finds none, and the value is then empty.
    pos = line.find_first_of(" \t", pos == std::string_view::npos ? line.size() : pos);
    std::string_view rest = pos == std::string_view::npos ? "" : line.substr(pos);
    const std::size_t first = rest.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    rest = rest.substr(first, rest.find_last_not_of(" \t") - first + 1);
    // The size test keeps a lone quote character from being taken as both the opening and the
    // closing quote; it is returned as it stands.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::string(rest);
    std::string out;
    rest = rest.substr(1, rest.size() - 2);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        out += rest[i];
        // Skips the second quote of a pair: the text a ""b"" between the outer quotes becomes a
        // "b". A single quote inside is kept.
        if (rest[i] == '"' && i + 1 < rest.size() && rest[i + 1] == '"') ++i;
    }
    return out;
}

// The whole word must be a decimal number: "12x" stops early and "+5" is not accepted by
// from_chars, so both give nullopt, as does a value too large for long. The limit of kMaxNumber
// fits a 32-bit long too.
std::optional<long> number(std::string_view word) {
    long value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc{} || stop != end || value < -kMaxNumber || value > kMaxNumber)
        return std::nullopt;
    return value;
}

// Returns -1 for a character that is not a hex digit, which the bitmap loop tests for before it
// combines two digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one font and is then spent, since read() moves font_ out. Its methods return an optional
// Refusal in which an empty value means success, so callers pass on whatever is set. The text must
// outlive the Reader, because line_ and words_ are views into it; what goes into font_ is copied
// into strings and does not depend on it.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::variant<BdfFont, Refusal> read() {
        if (std::optional<Refusal> refused = read_font()) return *refused;
        return std::move(font_);
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    // Counts every line taken from the text, blank lines and comments included, so that messages
    // agree with the line numbers of a text editor. It is 0 until the first line is read.
    long line_number_ = 0;
    std::string_view line_;
    std::vector<std::string_view> words_;
    BdfFont font_;

    // The next line that is neither empty nor a comment into line_ and words_; false at the
    // end of the text.
    bool next_line(std::optional<Refusal>& refused) {
        // False has two meanings: with refused set the line was too long, without it the text has
        // ended. Callers must look at refused first. After true, words_ has at least one word, so
        // words_[0] may be read unchecked.
        while (pos_ < text_.size()) {
            std::size_t end = text_.find('\n', pos_);
            if (end == std::string_view::npos) end = text_.size();
            line_ = text_.substr(pos_, end - pos_);
            // Steps over the newline. For a last line without one this goes one past the size,
            // which the loop condition still takes as the end.
            pos_ = end + 1;
            ++line_number_;
            // Files with CR LF line ends read the same as those with LF; the CR goes before the
            // length test and so does not count towards it.
            if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
            if (line_.size() > kMaxLineLength) {
                refused =
                    refuse("a line longer than " + std::to_string(kMaxLineLength) + " characters");
                return false;
            }
            words_ = words_of(line_);
            if (!words_.empty() && words_[0] != "COMMENT") return true;
        }
        return false;
    }

    // Blames the line read last, so call it while the offending line is still the current one.
    // Checks made later build a Refusal with a saved line number instead.
    Refusal refuse(std::string why) const { return {line_number_, std::move(why)}; }
    Refusal ended(std::string_view wanted) const {
        return {line_number_, "the file ends before " + std::string(wanted) + " (cut short?)"};
    }

    // The numbers after the keyword, exactly `count` of them (at least `count` with
    // `more_allowed`).
    std::optional<std::vector<long>> numbers(std::size_t count, bool more_allowed = false) {
        // The keyword itself is one of the words, hence count + 1. With more_allowed the words
        // past count are not even parsed: "ENCODING -1 200" with a count of 1 gives just -1.
        if (words_.size() < count + 1 || (!more_allowed && words_.size() != count + 1))
            return std::nullopt;
        std::vector<long> values;
        for (std::size_t i = 1; i <= count; ++i) {
            const std::optional<long> value = number(words_[i]);
            if (!value) return std::nullopt;
            values.push_back(*value);
        }
        return values;
    }

    std::optional<Refusal> expect_numbers(std::vector<long>& into, std::size_t count,
                                          bool more_allowed = false) {
        std::optional<std::vector<long>> values = numbers(count, more_allowed);
        if (!values)
            return refuse(std::string(words_[0]) + " takes " + std::to_string(count) +
                          (count == 1 ? " whole number" : " whole numbers"));
        // Reached only when all the numbers parsed, so a refused line leaves into as it was.
        into = std::move(*values);
        return std::nullopt;
    }

    // A bounding box "W H X Y" within the limits.
    std::optional<Refusal> read_box(int& width, int& height, int& x, int& y) {
        std::vector<long> box;
        if (std::optional<Refusal> bad = expect_numbers(box, 4)) return bad;
        // Zero is allowed for either side, as a glyph without dots needs it. The upper limit keeps
        // the bitmap of one glyph to 64 rows of 8 bytes, 512 in all.
        if (box[0] < 0 || box[1] < 0 || box[0] > kMaxGlyphSide || box[1] > kMaxGlyphSide)
            return refuse(std::string(words_[0]) + " " + std::to_string(box[0]) + " x " +
                          std::to_string(box[1]) + " is larger than a glyph may be (" +
                          std::to_string(kMaxGlyphSide) + " x " + std::to_string(kMaxGlyphSide) +
                          " pixels)");
        if (box[2] < -kMaxGlyphSide || box[2] > kMaxGlyphSide || box[3] < -kMaxGlyphSide ||
            box[3] > kMaxGlyphSide)
            return refuse(std::string(words_[0]) + " offsets " + std::to_string(box[2]) + " " +
                          std::to_string(box[3]) + " lie beyond " + std::to_string(kMaxGlyphSide) +
                          " pixels from the origin");
        // The results are written only after both checks, and the values are now small enough for
        // int.
        width = static_cast<int>(box[0]);
        height = static_cast<int>(box[1]);
        x = static_cast<int>(box[2]);
        y = static_cast<int>(box[3]);
        return std::nullopt;
    }

    std::optional<Refusal> read_advance(int& advance) {
        std::vector<long> values;
        if (std::optional<Refusal> bad = expect_numbers(values, 2)) return bad;
        // "DWIDTH 8 0" gives an advance of 8; "DWIDTH 8 1" is refused because BdfGlyph has no
        // place for a vertical advance.
        if (values[0] < 0 || values[0] > kMaxGlyphSide || values[1] != 0)
            return refuse("DWIDTH " + std::to_string(values[0]) + " " + std::to_string(values[1]) +
                          ": a glyph advances 0 to " + std::to_string(kMaxGlyphSide) +
                          " pixels to the right and none up");
        advance = static_cast<int>(values[0]);
        return std::nullopt;
    }

    std::optional<Refusal> read_font() {
        std::optional<Refusal> refused;
        if (!next_line(refused))
            return refused ? *refused : Refusal{1, "the file is empty: no STARTFONT line"};
        // The word count is tested before words_[1] is touched. Any version that begins with "2."
        // is accepted.
        if (words_[0] != "STARTFONT" || words_.size() != 2 || !words_[1].starts_with("2."))
            return refuse("not a BDF font: it starts with " + std::string(words_[0]) +
                          ", not STARTFONT 2.1");
        // These record what the header has given so far. Its lines may come in any order, so what
        // is required and how values fit together is checked only after the loop.
        std::optional<long> chars;
        std::optional<int> default_advance;
        bool have_box = false, have_ascent = false, have_descent = false;
        int box_width = 0, box_height = 0, box_x = 0, box_y = 0;
        std::string registry, encoding;
        long registry_line = 0;
        // The header: everything before the first glyph.
        while (true) {
            if (!next_line(refused)) return refused ? refused : ended("CHARS and ENDFONT");
            const std::string_view key = words_[0];
            // The line that ends the header stays in words_, where the glyph loop below looks at
            // it first.
            if (key == "STARTCHAR" || key == "ENDFONT") break;
            if (key == "FONT") {
                font_.name = value_of(line_);
            } else if (key == "FONTBOUNDINGBOX") {
                if (std::optional<Refusal> bad = read_box(box_width, box_height, box_x, box_y))
                    return bad;
                have_box = true;
            } else if (key == "DWIDTH") {
                int advance = 0;
                if (std::optional<Refusal> bad = read_advance(advance)) return bad;
                // A font-wide advance, used by glyphs that have no DWIDTH of their own.
                default_advance = advance;
            } else if (key == "CHARS") {
                std::vector<long> count;
                if (std::optional<Refusal> bad = expect_numbers(count, 1)) return bad;
                if (count[0] < 0 || count[0] > kMaxGlyphs)
                    return refuse("CHARS " + std::to_string(count[0]) + ": a font may have 0 to " +
                                  std::to_string(kMaxGlyphs) + " glyphs");
                chars = count[0];
            } else if (key == "STARTPROPERTIES") {
                int properties = 0;
                while (true) {
                    // Reads the properties in a loop of their own, so a property is never mistaken
                    // for a header keyword of the same name.
                    if (!next_line(refused)) return refused ? refused : ended("ENDPROPERTIES");
                    const std::string_view name = words_[0];
                    if (name == "ENDPROPERTIES") break;
                    if (++properties > kMaxProperties)
                        return refuse("more than " + std::to_string(kMaxProperties) +
                                      " properties");
                    if (name == "FONT_ASCENT" || name == "FONT_DESCENT") {
                        std::vector<long> value;
                        if (std::optional<Refusal> bad = expect_numbers(value, 1)) return bad;
                        if (value[0] < -kMaxGlyphSide || value[0] > kMaxGlyphSide)
                            return refuse(std::string(name) + " " + std::to_string(value[0]) +
                                          " is beyond " + std::to_string(kMaxGlyphSide) +
                                          " pixels");
                        (name == "FONT_ASCENT" ? font_.ascent : font_.descent) =
                            static_cast<int>(value[0]);
                        (name == "FONT_ASCENT" ? have_ascent : have_descent) = true;
                    } else if (name == "CHARSET_REGISTRY") {
                        registry = value_of(line_);
                        // Kept because the charset is judged after the header, when the current
                        // line is already the first STARTCHAR or ENDFONT.
                        registry_line = line_number_;
                    } else if (name == "CHARSET_ENCODING") {
                        encoding = value_of(line_);
                    }
                }
            }
            // SIZE, SWIDTH, METRICSSET, CONTENTVERSION and the like do not change the dots.
        }
        if (!chars) return refuse("the font has no CHARS line before its glyphs");
        if (!registry.empty() || !encoding.empty()) font_.charset = registry + "-" + encoding;
        if (!registry.empty() && registry != "ISO10646" && registry != "iso10646" &&
            !((registry == "ISO8859" || registry == "iso8859") && encoding == "1"))
            return Refusal{registry_line,
                           "the glyphs are encoded as " + font_.charset +
                               ", not Unicode (ISO10646-1 or ISO8859-1): their codes would name "
                               "the wrong characters"};
        // With just one of the two, the other would silently stay 0 and the height would be wrong.
        if (have_ascent != have_descent)
            return refuse("the font has only one of FONT_ASCENT and FONT_DESCENT");
        if (!have_ascent) {
            if (!have_box)
                return refuse(
                    "the font has neither FONT_ASCENT and FONT_DESCENT nor a "
                    "FONTBOUNDINGBOX to tell its height");
            // The box's lower edge lies box_y above the baseline. "FONTBOUNDINGBOX 8 16 0 -4"
            // gives an ascent of 16 - 4 = 12 and a descent of 4, so the height is again 16.
            font_.ascent = box_height + box_y;
            font_.descent = -box_y;
        }
        // Either property may be negative, so the sum has to be checked, not just the parts.
        if (font_.height() < 1)
            return refuse("the font's height (FONT_ASCENT + FONT_DESCENT) is " +
                          std::to_string(font_.height()) + " pixels");

        // The glyphs, each STARTCHAR to ENDCHAR.
        long glyphs = 0;
        while (words_[0] == "STARTCHAR") {
            // Tested before the glyph is read, so the count in CHARS, itself at most kMaxGlyphs,
            // bounds the work. With CHARS 2 the third STARTCHAR is refused.
            if (++glyphs > *chars)
                return refuse("more glyphs than CHARS " + std::to_string(*chars) + " says");
            if (std::optional<Refusal> bad = read_glyph(default_advance)) return bad;
            // read_glyph ends on its ENDCHAR line; this loads the line the loop condition then
            // tests.
            if (!next_line(refused)) return refused ? refused : ended("ENDFONT");
        }
        if (words_[0] != "ENDFONT")
            return refuse("expected STARTCHAR or ENDFONT, not " + std::string(words_[0]));
        // Too many glyphs were caught in the loop, so only too few can get here. Unencoded glyphs
        // count as well, though they are not stored.
        if (glyphs != *chars)
            return refuse("CHARS says " + std::to_string(*chars) + " glyphs, the font has " +
                          std::to_string(glyphs));
        return std::nullopt;
    }

    std::optional<Refusal> read_glyph(std::optional<int> default_advance) {
        BdfGlyph glyph;
        glyph.name = value_of(line_);
        // By the time most checks fail the current line is far below STARTCHAR, so messages give
        // this line too.
        const long start_line = line_number_;
        std::optional<long> code;
        // Starts from the font-wide advance, which may be empty; a DWIDTH in the glyph replaces
        // it.
        std::optional<int> advance = default_advance;
        bool have_box = false;
        std::optional<Refusal> refused;
        while (true) {
            if (!next_line(refused)) return refused ? refused : ended("BITMAP and ENDCHAR");
            const std::string_view key = words_[0];
            if (key == "ENCODING") {
                std::vector<long> value;
                if (std::optional<Refusal> bad = expect_numbers(value, 1, true)) return bad;
                if (value[0] < -1 || value[0] > static_cast<long>(kLastCodePoint))
                    return refuse("ENCODING " + std::to_string(value[0]) +
                                  " is no Unicode code point");
                code = value[0];
            } else if (key == "DWIDTH") {
                int width = 0;
                if (std::optional<Refusal> bad = read_advance(width)) return bad;
                advance = width;
            } else if (key == "BBX") {
                if (std::optional<Refusal> bad =
                        read_box(glyph.width, glyph.height, glyph.x_offset, glyph.y_offset))
                    return bad;
                have_box = true;
            } else if (key == "BITMAP") {
                break;
            } else if (key == "ENDCHAR" || key == "STARTCHAR" || key == "ENDFONT") {
                return refuse("the glyph " + glyph.name + " has no BITMAP");
            }
        }
        // Built before the glyph is moved into the map, since the message about a duplicate still
        // needs its name.
        const std::string which =
            "the glyph " + glyph.name + " (line " + std::to_string(start_line) + ")";
        if (!code) return refuse(which + " has no ENCODING");
        if (!advance) return refuse(which + " has no DWIDTH");
        if (!have_box) return refuse(which + " has no BBX");
        glyph.advance = *advance;
        if (glyph.width == 0) glyph.height = 0;  // no pixels, so no rows to read
        // Two hex digits for each byte of a padded row: a width of 9 takes 2 bytes and so exactly
        // 4 digits.
        const std::size_t digits = static_cast<std::size_t>(glyph.row_bytes()) * 2;
        glyph.bitmap.reserve(static_cast<std::size_t>(glyph.row_bytes() * glyph.height));
        for (int row = 0; row < glyph.height; ++row) {
            if (!next_line(refused))
                return refused ? refused
                               : ended("the " + std::to_string(glyph.height) + " bitmap rows of " +
                                       which);
            // ENDCHAR is tested for here so that a glyph with too few rows is reported as such,
            // not as a row of the wrong length.
            const std::string_view hex = words_[0];
            if (words_.size() != 1 || hex == "ENDCHAR")
                return refuse(which + ": bitmap row " + std::to_string(row + 1) + " of " +
                              std::to_string(glyph.height) + " expected (BBX height " +
                              std::to_string(glyph.height) + ")");
            if (hex.size() > digits)
                return refuse(which + ": the bitmap row " + std::string(hex) + " is longer than " +
                              "the BBX width " + std::to_string(glyph.width) + " (" +
                              std::to_string(digits) + " hex digits)");
            if (hex.size() < digits)
                return refuse(which + ": the bitmap row " + std::string(hex) +
                              " is shorter than the BBX width " + std::to_string(glyph.width) +
                              " (" + std::to_string(digits) + " hex digits)");
            // The row now has exactly digits characters, an even number, so hex[i + 1] is always
            // inside it. "A5" becomes 10 * 16 + 5 = 165.
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                const int high = hex_digit(hex[i]), low = hex_digit(hex[i + 1]);
                if (high < 0 || low < 0)
                    return refuse(which + ": the bitmap row " + std::string(hex) +
                                  " is not hexadecimal");
                glyph.bitmap.push_back(static_cast<std::uint8_t>(high * 16 + low));
            }
        }
        // Whatever follows the last row must be ENDCHAR, which also catches a glyph with more rows
        // than its BBX height.
        if (!next_line(refused)) return refused ? refused : ended("ENDCHAR of " + which);
        if (words_[0] != "ENDCHAR")
            return refuse(which + ": expected ENDCHAR after its " + std::to_string(glyph.height) +
                          " bitmap rows (BBX height " + std::to_string(glyph.height) + "), not " +
                          std::string(words_[0]));
        // Comes after all the checks, so a malformed glyph is refused even when it would have been
        // left out.
        if (*code < 0) return std::nullopt;  // unencoded: no character names it
        // emplace does not overwrite: for a code already present it leaves the first glyph in
        // place, and at points to it, which gives the name for the message.
        const auto [at, added] =
            font_.glyphs.emplace(static_cast<char32_t>(*code), std::move(glyph));
        if (!added)
            return refuse(which + " has the ENCODING " + std::to_string(*code) + " of the glyph " +
                          at->second.name + " before it");
        return std::nullopt;
    }
};

}  // namespace

std::variant<BdfFont, std::string> read_bdf(std::string_view text) {
    auto read = Reader(text).read();
    if (Refusal* refused = std::get_if<Refusal>(&read))
        return "line " + std::to_string(refused->line) + ": " + refused->why;
    return std::move(std::get<BdfFont>(read));
}

}  // namespace font
