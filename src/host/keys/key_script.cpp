// The key-script parser: one pass over the text, token by token, tracking the line, the time
// set by '@', the NumLock state and a pending Alt+keypad entry.
#include "host/keys/key_script.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <utility>

#include "host/keys/ascii_case.h"
#include "host/text/letter_fold.h"
#include "io/input.h"
#include "io/words.h"

namespace host {
namespace {

// Turns script text into BIOS key pairs, each with its source line, plus time marks and warnings,
// or into the first error met. load_key_script reads the input and hands it to parse_key_script,
// which checks the text as a whole before a Parser walks it. The Parser picks a reader for each
// token, and the reader either returns an error or appends keys through emit(), which also turns a
// pending time into a mark. Alt+keypad digits are held back until their run ends, so a reader has
// to call release_alt() before it acts on anything else, and run() calls it once more at the end.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
std::optional<int> hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    const char lower = ascii_lower(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return std::nullopt;
}

// "0xHH" with exactly two hex digits, either case.
std::optional<std::uint8_t> parse_hex_byte(std::string_view text) {
    // The length test comes first, so indexes 0 to 3 are valid below; "0x1" and "0x01C" both fail
    // here.
    if (text.size() != 4 || text[0] != '0' || ascii_lower(text[1]) != 'x') return std::nullopt;
    const auto high = hex_digit(text[2]);
    const auto low = hex_digit(text[3]);
    if (!high || !low) return std::nullopt;
    return static_cast<std::uint8_t>(*high * 16 + *low);
}

// A time as decimal seconds, exact: whole seconds that fit the clock and at most 18 decimals
// (further zeros allowed). nullopt when the text is no such decimal.
std::optional<pc::ClockTime> parse_clock_time(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // Refuses "" and ".", so a bare "@" is an error, while "5." and ".5" both pass.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    pc::ClockTime time;
    for (const char c : whole) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 still fits (2^64 - 1), but for a 6 the
        // limit drops to ...160 and the text is refused.
        if (time.seconds > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        time.seconds = time.seconds * 10 + digit;
    }
    // The worth of one unit in the current decimal place, divided by ten before each digit is
    // added: in "2.5" the 5 counts as five tenths of a second in attoseconds. The sum stays below
    // one second, so nothing carries into the whole seconds.
    std::uint64_t place = pc::kAttosecondsPerSecond;
    for (const char c : fraction) {
        if (!is_digit(c)) return std::nullopt;
        place /= 10;
        // Past the last place the clock can hold, a nonzero digit is refused rather than rounded
        // away; a zero adds nothing.
        if (place == 0 && c != '0') return std::nullopt;
        time.attoseconds += static_cast<std::uint64_t>(c - '0') * place;
    }
    return time;
}

// Pairs a modifier's spelling with the flag it sets, so key_token() can handle all modifiers in
// one loop.
struct ModifierName {
    std::string_view name;
    bool Modifiers::*flag;
};
constexpr std::array<ModifierName, 3> kModifierNames{{
    {"Shift", &Modifiers::shift},
    {"Ctrl", &Modifiers::ctrl},
    {"Alt", &Modifiers::alt},
}};

std::string hex_byte_text(unsigned value) {
    std::array<char, 8> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "0x%02X", value & 0xFFu);
    return buffer.data();
}

// Good for one run() only, because run() moves the script out. It keeps a view of the text, which
// must outlive it; the results own their strings and may outlive both.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::variant<KeyScript, ScriptError> run() {
        while (skip_blanks_and_comments()) {
            // pos_ is at the first character of a token here, so both readers consume at least one
            // character and the loop must end.
            std::optional<ScriptError> error = text_[pos_] == '"' ? read_text() : read_word();
            if (error) return std::move(*error);
        }
        // A script may end in Alt+keypad digits: for "Alt+KP6 Alt+KP5" alone, the pair 00:41 is
        // added only here.
        release_alt();
        return std::move(script_);
    }

  private:
    // Moves to the next token; false at the end of the text.
    bool skip_blanks_and_comments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // The one place where lines are counted, so the readers must stop before a line feed
            // and leave it for this branch. A carriage return is plain white space, which makes
            // "\r\n" one line.
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (is_space(c)) {
                ++pos_;
            } else if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                return true;
            }
        }
        return false;
    }

    ScriptError error(std::string_view token, const std::string& what) const {
        return ScriptError{line_, std::string(token),
                           "line " + std::to_string(line_) + ": " + what};
    }

    // A key due at the time set last: a new time mark begins with the first key after an '@'.
    void emit(pc::KeyPair key, std::size_t line, HostCommand command = HostCommand::kNone) {
        // The mark takes keys.size() before the key is appended, so it names that very key: with
        // three keys stored, "@2.5 a" records first_key 3. Waiting for a key also means that a
        // time with no key after it leaves no mark.
        if (time_pending_) {
            script_.times.push_back(KeyTime{script_.keys.size(), *time_});
            time_pending_ = false;
        }
        script_.keys.push_back(ScriptKey{key, command, static_cast<std::uint32_t>(line)});
    }
    void emit(pc::KeyPair key) { emit(key, line_); }

    // Alt goes up after a run of Alt+keypad digits: the entry's character, if any, is typed.
    void release_alt() {
        if (!alt_entry_.active()) return;
        // Uses the line of the last digit, since line_ may already be at a later token. A run
        // whose value is 0 yields no key.
        if (const auto key = alt_entry_.release_alt()) emit(*key, alt_line_);
    }

    // A word runs to the next white space or comment.
    std::optional<ScriptError> read_word() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_space(text_[pos_]) && text_[pos_] != '#') ++pos_;
        const std::string_view word = text_.substr(start, pos_ - start);
        // The word has at least one character, because skip_blanks_and_comments() stopped at one
        // that is neither white space nor '#'.
        if (word[0] == '@') return set_time(word);
        if (starts_with_ignoring_case(word, "0x")) return raw_pair(word);
        return key_token(word);
    }

    std::optional<ScriptError> set_time(std::string_view word) {
        // Must come before the time changes, so that a pending Alt entry is still due at the
        // earlier time.
        release_alt();
        const std::optional<pc::ClockTime> time = parse_clock_time(word.substr(1));
        if (!time) {
            return error(word, "bad time " + io::quoted_token(word) +
                                   " (expected @SECONDS, a non-negative decimal such as @2.5, "
                                   "below 2^64 s with at most 18 decimals)");
        }
        // Equal times pass and earlier ones fail, which keeps the marks in time order as well as
        // key order.
        if (time_ && *time < *time_) {
            return error(word, "time " + io::quoted_token(word) + " is earlier than the time " +
                                   io::quoted_token(time_token_) + " before it");
        }
        // A mark that is already pending stays pending: in "@1 @1 a" the second time equals the
        // first, yet the key still needs its mark. In "@2 a @2 b" the repeat adds none, and "@1 @2
        // a" gives one mark, at 2.
        time_pending_ = time_pending_ || !time_ || *time != *time_;
        time_ = time;
        time_token_ = word;
        return std::nullopt;
    }

    std::optional<ScriptError> raw_pair(std::string_view word) {
        release_alt();
        const std::size_t colon = word.find(':');
        std::optional<std::uint8_t> scan;
        std::optional<std::uint8_t> chr;
        // Without a colon both halves stay empty and fall into the same error. Only the first
        // colon splits, so in "0x1C:0x0D:0" the second half has the wrong length and is refused.
        if (colon != std::string_view::npos) {
            scan = parse_hex_byte(word.substr(0, colon));
            chr = parse_hex_byte(word.substr(colon + 1));
        }
        if (!scan || !chr) {
            return error(word, "bad key pair " + io::quoted_token(word) +
                                   " (expected 0xSS:0xCC with two hex digits each)");
        }
        // The pair bypasses the key table, the modifiers and NumLock, and carries no host command
        // even if it equals the pair of Ctrl+z.
        emit(pc::KeyPair{*scan, *chr});
        return std::nullopt;
    }

    std::optional<ScriptError> key_token(std::string_view word) {
        Modifiers mods;
        std::string_view rest = word;
        // Strips prefixes in any order by repeating until a pass finds none. "Ctrl+Shift+F1" loses
        // "Ctrl+" in the first pass and "Shift+" in the second; the third finds nothing and leaves
        // "F1".
        for (bool found = true; found;) {
            found = false;
            for (const ModifierName& modifier : kModifierNames) {
                const std::size_t length = modifier.name.size();
                // Wants at least one character after the '+', so "Alt+" is left whole and
                // unknown_key() can explain it. The size test also guards rest[length].
                if (rest.size() > length + 1 && rest[length] == '+' &&
                    starts_with_ignoring_case(rest, modifier.name)) {
                    if (mods.*modifier.flag) {
                        return error(word, std::string(modifier.name) + " given twice in " +
                                               io::quoted_token(word));
                    }
                    mods.*modifier.flag = true;
                    rest.remove_prefix(length + 1);
                    found = true;
                }
            }
        }

        if (equal_ignoring_case(rest, "NumLock")) {
            // A rest shorter than the word means that a modifier was stripped.
            if (rest.size() != word.size()) {
                return error(word, "NumLock takes no modifiers, in " + io::quoted_token(word));
            }
            // NumLock ends a run of Alt digits, so digits before and after it make two entries.
            release_alt();
            locks_.num_lock = !locks_.num_lock;
            return std::nullopt;
        }

        const std::optional<Key> key = key_from_name(rest);
        if (!key) return unknown_key(word, rest);

        if (mods.alt) {
            // Returns without calling release_alt(), so the next Alt digit continues the same
            // number. Shift or Ctrl held besides Alt makes no difference.
            if (const auto digit = keypad_digit(*key)) {
                alt_entry_.press_digit(*digit);
                alt_line_ = line_;
                return std::nullopt;
            }
        }
        // Any other key ends the run, and the entry's character has to be stored ahead of it:
        // "Alt+KP6 Alt+KP5 x" gives 00:41, then x.
        release_alt();
        const auto bios = bios_key(*key, mods, locks_);
        // Happens for combinations such as Ctrl+1, whose table cell is empty, and for
        // Ctrl+Alt+Delete.
        if (!bios) {
            return error(word, io::quoted_token(word) +
                                   " types nothing: the keyboard stores no code for it");
        }
        emit(*bios, line_, host_command(*key, mods));
        return std::nullopt;
    }

    ScriptError unknown_key(std::string_view word, std::string_view name) const {
        std::string message = "unknown key " + io::quoted_token(word);
        // One-letter names match by exact case, so "H" or "Ctrl+H" ends up here; `name` is what
        // remains after the modifiers.
        if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
            message += " (letter keys are written in lower case; \"" + std::string(name) +
                       "\" types the capital)";
        } else {
            for (const ModifierName& modifier : kModifierNames) {
                if (equal_ignoring_case(name, modifier.name) ||
                    (name.size() == modifier.name.size() + 1 && name.back() == '+' &&
                     starts_with_ignoring_case(name, modifier.name))) {
                    message += " (a modifier needs a key after it, as in " +
                               std::string(modifier.name) + "+x)";
                }
            }
        }
        return error(word, message);
    }

    // "text": from the opening quote to the closing one, on one line.
    std::optional<ScriptError> read_text() {
        release_alt();
        const std::size_t start = pos_++;
        std::string typed;
        while (true) {
            if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') {
                const std::string_view token = text_.substr(start, pos_ - start);
                return error(token, "unterminated text " + io::quoted_token(token) +
                                        " (the closing quote is missing)");
            }
            const char c = text_[pos_];
            if (c == '"') break;
            if (c == '\\') {
                // '\0' stands for the end of the text. It can't be mistaken for a real character,
                // since parse_key_script() refuses NUL bytes.
                const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
                if (next == '"' || next == '\\') {
                    typed += next;
                    pos_ += 2;
                    continue;
                }
                if (next == '\n' || next == '\r' || next == '\0') {
                    // Steps over the backslash alone, so the test at the top of the loop sees the
                    // line end or the end of the text.
                    ++pos_;
                    continue;  // reported as unterminated
                }
                const std::string_view token = text_token(start);
                return error(token, "unknown escape " +
                                        io::quoted_token("\\" + std::string(1, next)) +
                                        " in text " + io::quoted_token(token) +
                                        " (only \\\" and \\\\ are known)");
            }
            // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a
            // control character without the cast. Bytes from 0x80 up go through here and are left
            // to fold_text(). A raw tab is refused; the Tab key is a token of its own.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                const std::string_view token = text_token(start);
                return error(token, "character " + hex_byte_text(byte) + " in text " +
                                        io::quoted_token(token) +
                                        " is a control character, not text");
            }
            typed += c;
            ++pos_;
        }
        ++pos_;  // closing quote
        if (pos_ < text_.size() && !is_space(text_[pos_]) && text_[pos_] != '#') {
            const std::string_view token = text_token(start);
            return error(token,
                         "text " + io::quoted_token(token) + " goes on after its closing quote");
        }
        // Letters the fonts lack are typed as their base letters, and said so.
        const FoldedText folded = fold_text(typed);
        if (folded.changed())
            script_.warnings.push_back("line " + std::to_string(line_) + ": " +
                                       describe_folding(folded));
        // The table has 128 entries, so this relies on fold_text() leaving only ASCII.
        for (const char c : folded.typed) emit(text_keys()[static_cast<unsigned char>(c)]);
        return std::nullopt;
    }

    // The quoted text that begins at `start`, through its closing quote and anything stuck to
    // it, or to the end of the line when it has none: the token that error messages name.
    std::string_view text_token(std::size_t start) const {
        std::size_t end = start + 1;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') {
            if (text_[end] == '\\') {
                // Skips the escaped character too, so \" does not end the text. `end` can pass the
                // end of the text by one, which the std::min below clamps.
                end += 2;
                continue;
            }
            if (text_[end++] == '"') {
                while (end < text_.size() && !is_space(text_[end])) ++end;
                break;
            }
        }
        return text_.substr(start, std::min(end, text_.size()) - start);
    }

    // The pair each printable character types in quoted text, as on a US keyboard.
    static const std::array<pc::KeyPair, 128>& text_keys() {
        static const std::array<pc::KeyPair, 128> keys = [] {
            std::array<pc::KeyPair, 128> table{};
            // Every character from space to '~' must be typed by some letter or main-block row, as
            // the result is dereferenced unchecked. The other entries stay zero.
            for (char c = 0x20; c <= 0x7E; ++c)
                table[static_cast<unsigned char>(c)] = *pair_for_char(c);
            return table;
        }();
        return keys;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    KeyScript script_;
    std::optional<pc::ClockTime> time_;
    bool time_pending_ = false;  // set by an '@' until the next key
    std::string time_token_;
    Locks locks_;
    AltKeypadEntry alt_entry_;
    std::size_t alt_line_ = 0;
};

}  // namespace

std::optional<pc::ClockTime> KeyScript::time_of(std::size_t index) const {
    // Finds the first mark that begins after `index`; the one before it applies. With marks at
    // keys 3 and 7, key 5 gets the mark of 3, key 3 gets its own, and key 2 has none.
    const auto after =
        std::upper_bound(times.begin(), times.end(), index,
                         [](std::size_t key, const KeyTime& mark) { return key < mark.first_key; });
    if (after == times.begin()) return std::nullopt;
    return std::prev(after)->at;
}

std::variant<KeyScript, ScriptError> parse_key_script(std::string_view text) {
    if (text.size() > kMaxKeyScriptBytes)
        return ScriptError{0, "", "the script is larger than 16 MiB"};
    // Has to run before the Parser, which uses '\0' as its end-of-text sign.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        const auto line = 1 + std::count(text.begin(), text.begin() + nul, '\n');
        return ScriptError{static_cast<std::size_t>(line), "",
                           "line " + std::to_string(line) + ": a NUL byte: this is not text"};
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The mark is not white space to the Parser, so it would stick to the first word and make it
    // unknown.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return Parser(text).run();
}

io::Result<KeyScript> load_key_script(const std::string& path) {
    const io::Result<std::string> text = io::read_input({"--keys", path}, kMaxKeyScriptBytes);
    if (!text) return io::Result<KeyScript>::failure(text.error());
    auto parsed = parse_key_script(*text);
    const std::string name = "key script " + io::file_words({"--keys", path}, false);
    if (auto* bad = std::get_if<ScriptError>(&parsed))
        return io::Result<KeyScript>::failure(name + ": " + bad->message);
    KeyScript script = std::move(std::get<KeyScript>(parsed));
    // Gives warnings the same script name in front that errors get.
    for (std::string& warning : script.warnings) warning = name + ": " + warning;
    return script;
}

}  // namespace host
