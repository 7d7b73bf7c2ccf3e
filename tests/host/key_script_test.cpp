/*
 * Turns key script text into BIOS key pairs, host commands, times, line numbers and warnings, or
 * into an error, and checks each result. A script goes through parse_key_script, which returns a
 * variant of KeyScript and ScriptError. Tests that expect success mostly use parsed(), which
 * records a test failure if it finds an error, and pairs_of() narrows its result to the key pairs.
 * Tests that expect an error call parse_key_script themselves and look at the line, token and
 * message. The two largest tests are tables, so a new token or error usually needs just a new row.
 */
#include "host/keys/key_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/words.h"
#include "support/key_pair_printer.h"

namespace host {

namespace {

// ADD_FAILURE is used because the ASSERT macros return without a value and so compile only in void
// functions. The failure is recorded, and the caller carries on with a default KeyScript.
KeyScript parsed(std::string_view text) {
    auto result = parse_key_script(text);
    // get_if gives null when the variant holds the other alternative, so a script that parsed
    // skips this block.
    if (const auto* error = std::get_if<ScriptError>(&result)) {
        ADD_FAILURE() << "script " << ::testing::PrintToString(std::string(text))
                      << " failed: " << error->message;
        // Tests that index into keys or warnings check the size first with ASSERT, so this default
        // result can't lead them past the end.
        return {};
    }
    // Moving from the variant hands its KeyScript on without copying the keys.
    return std::get<KeyScript>(std::move(result));
}

std::vector<pc::KeyPair> pairs_of(std::string_view text) {
    std::vector<pc::KeyPair> pairs;
    // The temporary KeyScript lives until the loop ends because the range binds directly to its
    // member. Before C++23 that would not hold if the keys came from an accessor returning a
    // reference.
    for (const ScriptKey& key : parsed(text).keys) pairs.push_back(key.key);
    return pairs;
}

// An empty expected list means that the script parses and types nothing; a script that fails to
// parse is reported by parsed() even though its list is empty too.
struct PairsCase {
    std::string_view script;
    std::vector<pc::KeyPair> expected;
};

// Rows expect to start with NumLock off and no Alt entry pending, so state set by a token matters
// only to the tokens after it in the same row.
TEST(KeyScript, TokensTypeTheirPairs) {
    // In an Alt+keypad run the digits build a decimal number: 6 then 5 is 65, given as character
    // 0x41 with scan code 0. Comments and line breaks leave the run going, while NumLock, text, a
    // time or a plain key ends it, so "Alt+KP6 NumLock Alt+KP5" gives 6 and 5 as two keys. The end
    // of the script ends a run as well.
    const PairsCase cases[] = {
        {"", {}},
        {" \n\t ", {}},
        // Named keys, any case; named Insert..Right are the grey keys.
        {"F1 F12 Esc Enter Tab Backspace Space",
         {{0x3B, 0x00},
          {0x86, 0x00},
          {0x01, 0x1B},
          {0x1C, 0x0D},
          {0x0F, 0x09},
          {0x0E, 0x08},
          {0x39, 0x20}}},
        {"Insert Delete Home End PgUp PgDn",
         {{0x52, 0xE0}, {0x53, 0xE0}, {0x47, 0xE0}, {0x4F, 0xE0}, {0x49, 0xE0}, {0x51, 0xE0}}},
        {"Up Down Left Right", {{0x48, 0xE0}, {0x50, 0xE0}, {0x4B, 0xE0}, {0x4D, 0xE0}}},
        {"esc ENTER pgdn", {{0x01, 0x1B}, {0x1C, 0x0D}, {0x51, 0xE0}}},
        // Bare letters and digits, and with modifiers.
        {"h 7", {{0x23, 0x68}, {0x08, 0x37}}},
        {"Ctrl+h Ctrl+i", {{0x23, 0x08}, {0x17, 0x09}}},
        {"Alt+x Alt+1 Ctrl+2 Shift+a ctrl+ALT+f1",
         {{0x2D, 0x00}, {0x78, 0x00}, {0x03, 0x00}, {0x1E, 0x41}, {0x68, 0x00}}},
        {"Ctrl+[ Alt+- Shift+/", {{0x1A, 0x1B}, {0x82, 0x00}, {0x35, 0x3F}}},
        {"Shift+Tab Ctrl+Tab Alt+Tab", {{0x0F, 0x00}, {0x94, 0x00}, {0xA5, 0x00}}},
        {"Ctrl+Backspace Shift+Backspace Alt+Backspace",
         {{0x0E, 0x7F}, {0x0E, 0x08}, {0x0E, 0x00}}},
        {"F7 Shift+F1 Ctrl+F1 Alt+F1 Ctrl+Shift+F1 Shift+Ctrl+F1",
         {{0x41, 0x00}, {0x54, 0x00}, {0x5E, 0x00}, {0x68, 0x00}, {0x5E, 0x00}, {0x5E, 0x00}}},
        {"Ctrl+Left Ctrl+Right Alt+Up", {{0x73, 0xE0}, {0x74, 0xE0}, {0x98, 0x00}}},
        // Keypad: the grey "/" and Enter, and NumLock toggled by its token; Shift reverses it.
        {"KP/ KPEnter KP* KP- KP+",
         {{0xE0, 0x2F}, {0xE0, 0x0D}, {0x37, 0x2A}, {0x4A, 0x2D}, {0x4E, 0x2B}}},
        {"KP4 Shift+KP4 NumLock KP4 Shift+KP4 NumLock KP4",
         {{0x4B, 0x00}, {0x4B, 0x34}, {0x4B, 0x34}, {0x4B, 0x00}, {0x4B, 0x00}}},
        {"NumLock a \"B\"", {{0x1E, 0x61}, {0x30, 0x42}}},  // NumLock leaves the main block alone
        {"KP. numlock KP. KP0 KP7 Ctrl+KP7",
         {{0x53, 0x00}, {0x53, 0x2E}, {0x52, 0x30}, {0x47, 0x37}, {0x77, 0x00}}},
        // Alt+keypad entry: a run of Alt+KPn tokens is one key, given when Alt goes up.
        {"Alt+KP6 Alt+KP5", {{0x00, 0x41}}},
        {"Alt+KP6 # a comment inside the run\n Alt+KP5 h", {{0x00, 0x41}, {0x23, 0x68}}},
        {"NumLock Alt+KP9 Alt+KP7", {{0x00, 0x61}}},
        {"Alt+KP6 Alt+KP5 Alt+KP6 Alt+KP6", {{0x00, 0xA6}}},  // 6566 mod 256
        {"Alt+KP0", {}},
        {"Alt+KP2 Alt+KP5 Alt+KP6 Esc", {{0x01, 0x1B}}},  // 256 is 0: nothing
        {"Alt+KP6 KP5", {{0x00, 0x06}, {0x4C, 0x00}}},
        {"Alt+KP6 NumLock Alt+KP5", {{0x00, 0x06}, {0x00, 0x05}}},
        {"Alt+KP6 \"a\" Alt+KP5 @1 Alt+KP4",
         {{0x00, 0x06}, {0x1E, 0x61}, {0x00, 0x05}, {0x00, 0x04}}},
        {"Alt+KP/ Alt+KPEnter", {{0xA4, 0x00}, {0xA6, 0x00}}},
        // Text: Shift where the character needs it, escapes, '#' is no comment inside.
        {"\"Ab 1!\"", {{0x1E, 0x41}, {0x30, 0x62}, {0x39, 0x20}, {0x02, 0x31}, {0x02, 0x21}}},
        {R"("\"\\")", {{0x28, 0x22}, {0x2B, 0x5C}}},
        {"\"#x\" # y", {{0x04, 0x23}, {0x2D, 0x78}}},
        {"\"\"", {}},
        {"\"~_{\"", {{0x29, 0x7E}, {0x0C, 0x5F}, {0x1A, 0x7B}}},
        // Raw pairs, hex digits in either case.
        {"0x1C:0x0D 0xab:0xCD 0X00:0x00", {{0x1C, 0x0D}, {0xAB, 0xCD}, {0x00, 0x00}}},
        // Comments.
        {"a # b c\nd", {{0x1E, 0x61}, {0x20, 0x64}}},
        {"#only a comment", {}},
        {"a#b\r\nb", {{0x1E, 0x61}, {0x30, 0x62}}},
    };
    for (const PairsCase& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the streamed script tells which
        // row failed.
        EXPECT_EQ(pairs_of(c.script), c.expected) << c.script;
    }
}

TEST(KeyScript, UndoAndRedoKeysCarryTheHostsCommand) {
    // Ctrl+z and Ctrl+Shift+z give the same pair, since Ctrl wins over Shift, so the command is
    // what tells undo from redo.
    const KeyScript script = parsed("Ctrl+z Ctrl+Shift+z Ctrl+y Ctrl+v Ctrl+c Ctrl+x Alt+z z");
    const std::vector<HostCommand> expected = {
        HostCommand::kUndo, HostCommand::kRedo, HostCommand::kRedo, HostCommand::kPaste,
        HostCommand::kCopy, HostCommand::kNone, HostCommand::kNone, HostCommand::kNone};
    // Guards the indexing below: a missing key would otherwise be read past the end of the vector.
    ASSERT_EQ(script.keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(script.keys[i].command, expected[i]) << i;
    // The editor gets the key as it would from the keyboard, and drops it.
    EXPECT_EQ(script.keys[0].key, (pc::KeyPair{0x2C, 0x1A}));
    EXPECT_EQ(script.keys[1].key, (pc::KeyPair{0x2C, 0x1A}));
    // Ctrl+letter gives the letter's place in the alphabet: y is the 25th, so 0x19, and z the
    // 26th, so 0x1A.
    EXPECT_EQ(script.keys[2].key, (pc::KeyPair{0x15, 0x19}));
}

TEST(KeyScript, LettersWithMarksAreTypedAsTheirBaseWithAWarning) {
    // The accented letter and the emoji are written as UTF-8 bytes. The text "ok" needs no
    // replacement and must add no warning.
    const KeyScript script = parsed("F1\n\"Caf\xC3\xA9 \xF0\x9F\x98\x80\" \"ok\"");
    // The space before the emoji is still typed, which is why the expected text is "Cafe " with a
    // space at its end.
    EXPECT_EQ(pairs_of("F1\n\"Caf\xC3\xA9 \xF0\x9F\x98\x80\""), pairs_of("F1 \"Cafe \""));
    ASSERT_EQ(script.warnings.size(), 1u);
    EXPECT_EQ(script.warnings[0],
              "line 2: \xC3\xA9 typed as e; skipped \xF0\x9F\x98\x80 (U+1F600) (no font has it)");
}

TEST(KeyScript, TimesApplyToTheKeysAfterThem) {
    // The two Alt tokens make one key, so these tokens give six keys. Repeating @2.5 is allowed,
    // because a time may equal the one before it but not be earlier.
    const KeyScript script = parsed("Enter @0 a b @2.5 c @2.5 d @10 Alt+KP6 Alt+KP5");
    constexpr std::uint64_t kHalf = pc::kAttosecondsPerSecond / 2;
    // Enter stands before the first time and has none, which is different from the zero time that
    // @0 gives to a and b.
    const std::vector<std::optional<pc::ClockTime>> expected = {std::nullopt,
                                                                pc::ClockTime{},
                                                                pc::ClockTime{},
                                                                pc::ClockTime{2, kHalf},
                                                                pc::ClockTime{2, kHalf},
                                                                pc::ClockTime{10, 0}};
    std::vector<std::optional<pc::ClockTime>> times;
    for (std::size_t i = 0; i < script.keys.size(); ++i) times.push_back(script.time_of(i));
    // Comparing whole vectors checks the number of keys along with their times.
    EXPECT_EQ(times, expected);
}

// Times are read exactly, however far ahead: whole seconds up to 2^64 - 1, 18 decimals.
TEST(KeyScript, TimesAreExact) {
    // These values would not survive a double, which holds about 17 significant digits. The second
    // row is 2^64 - 1 seconds with the largest 18-digit fraction. The last row shows that further
    // zeros are accepted, whereas a nonzero 19th decimal is a bad time in the error table below.
    const struct {
        const char* time;
        pc::ClockTime expected;
    } cases[] = {
        {"@2000000000000000", {2'000'000'000'000'000, 0}},
        {"@18446744073709551615.999999999999999999",
         {18'446'744'073'709'551'615u, 999'999'999'999'999'999}},
        {"@0.000000000000000001", {0, 1}},
        {"@.5", {0, pc::kAttosecondsPerSecond / 2}},
        {"@7.", {7, 0}},
        {"@1.10000000000000000000000", {1, pc::kAttosecondsPerSecond / 10}},
    };
    for (const auto& c : cases) {
        // A time shows up only through a key that follows it, so a key is added to each token.
        const KeyScript script = parsed(std::string(c.time) + " a");
        ASSERT_EQ(script.keys.size(), 1u) << c.time;
        EXPECT_EQ(script.time_of(0), c.expected) << c.time;
    }
}

TEST(KeyScript, KeysRememberTheirLine) {
    // The blank line counts, "\r\n" counts as one line break, and both characters of "xy" carry
    // the line of their text.
    const KeyScript script = parsed("a\n\n  b # c\n\"xy\"\r\nAlt+KP6\nAlt+KP5\n0x01:0x02");
    std::vector<int> lines;
    for (const ScriptKey& key : script.keys) lines.push_back(key.line);
    // An Alt+keypad entry belongs to the line where Alt goes up.
    EXPECT_EQ(lines, (std::vector<int>{1, 3, 4, 4, 6, 7}));
}

struct ErrorCase {
    std::string_view script;
    std::size_t line;
    std::string_view token;
    // Matching a part leaves the rest of the wording free to change without touching the table.
    std::string_view says;  // part of the message besides line and token
};

TEST(KeyScript, BadTokensAreReportedWithLineAndToken) {
    // The first bad token is the one reported: "F1 F13 F14" names F13. A text without its closing
    // quote is cut at the line break, so its token is "abc with the opening quote kept. The long
    // whole time is 2^64, one more than fits.
    const ErrorCase cases[] = {
        {"Left\nBogusKey\n", 2, "BogusKey", "unknown key"},
        {"F13", 1, "F13", "unknown key"},
        {"F1 F13 F14", 1, "F13", "unknown key"},
        {"KP10", 1, "KP10", "unknown key"},
        {"PageUp", 1, "PageUp", "unknown key"},
        {"A", 1, "A", "lower case"},
        {"Ctrl+H", 1, "Ctrl+H", "lower case"},
        {"Ctrl", 1, "Ctrl", "needs a key"},
        {"Ctrl+", 1, "Ctrl+", "needs a key"},
        {"Meta+x", 1, "Meta+x", "unknown key"},
        {"Ctrl+Ctrl+x", 1, "Ctrl+Ctrl+x", "twice"},
        {"Shift+NumLock", 1, "Shift+NumLock", "no modifiers"},
        // Keystrokes that would type nothing.
        {"a\nCtrl+1", 2, "Ctrl+1", "types nothing"},
        {"Ctrl+.", 1, "Ctrl+.", "types nothing"},
        {"Alt+KP.", 1, "Alt+KP.", "types nothing"},
        {"Ctrl+Alt+Delete", 1, "Ctrl+Alt+Delete", "types nothing"},
        // Text.
        {"a\n\"abc", 2, "\"abc", "unterminated"},
        {"\"abc\ndef\"", 1, "\"abc", "unterminated"},
        {"\"abc\\", 1, "\"abc\\", "unterminated"},
        {R"("a\nb" c)", 1, R"("a\nb")", "unknown escape '\\n'"},
        {"\"a\tb\"", 1, "\"a\tb\"", "character 0x09"},
        {"\"a\x7F\"", 1, "\"a\x7F\"", "character 0x7F"},
        {"\"ab\"c d", 1, "\"ab\"c", "after its closing quote"},
        // Raw pairs.
        {"0x1C:0x0", 1, "0x1C:0x0", "0xSS:0xCC"},
        {"0x1C0D", 1, "0x1C0D", "0xSS:0xCC"},
        {"0xGG:0x00", 1, "0xGG:0x00", "0xSS:0xCC"},
        {"0x1C:0x0D0", 1, "0x1C:0x0D0", "0xSS:0xCC"},
        {"0x1C:1C", 1, "0x1C:1C", "0xSS:0xCC"},
        // Times.
        {"@", 1, "@", "bad time"},
        {"@-1", 1, "@-1", "bad time"},
        {"@1e3", 1, "@1e3", "bad time"},
        {"@inf", 1, "@inf", "bad time"},
        {"@1.2.3", 1, "@1.2.3", "bad time"},
        {"@.", 1, "@.", "bad time"},
        {"@18446744073709551616", 1, "@18446744073709551616", "bad time"},
        {"@0.0000000000000000001", 1, "@0.0000000000000000001", "bad time"},
        {"@2 a\n@1 b", 2, "@1", "earlier than the time '@2'"},
    };
    for (const ErrorCase& c : cases) {
        // Adds the script to the output of any check that fails in this pass of the loop.
        SCOPED_TRACE(std::string(c.script));
        const auto result = parse_key_script(c.script);
        const auto* error = std::get_if<ScriptError>(&result);
        // Null means that the bad script was accepted. ASSERT ends the test here, since the lines
        // below read through the pointer.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->line, c.line);
        EXPECT_EQ(error->token, c.token);
        const std::string line_prefix = "line " + std::to_string(c.line) + ": ";
        // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
        EXPECT_EQ(error->message.rfind(line_prefix, 0), 0u) << error->message;
        // The token is looked for in its quoted form, because one holding a tab or 0x7F may not
        // appear in the message byte for byte.
        EXPECT_NE(error->message.find(io::quoted_token(c.token)), std::string::npos)
            << error->message;
        EXPECT_NE(error->message.find(c.says), std::string::npos) << error->message;
    }
}

// What a script may hold beyond its tokens: a byte-order mark first is skipped; a NUL byte makes
// it no text; a bad token is quoted cut and escaped; a script past the bound is refused whole.
TEST(KeyScript, ScriptsThatAreNotPlainTokens) {
    // The mark is a literal of its own because a hex escape takes in as many hex digits as follow:
    // "\xBFa" would be read as a single, too large value.
    const auto with_mark = parse_key_script(
        "\xEF\xBB\xBF"
        "a b");
    ASSERT_TRUE(std::holds_alternative<KeyScript>(with_mark));
    EXPECT_EQ(std::get<KeyScript>(with_mark).keys.size(), 2u);

    // The length 5 is needed because a string built from the pointer alone would end at the NUL
    // and give a script that parses.
    const auto nul = parse_key_script(std::string("a\nb\0c", 5));
    ASSERT_TRUE(std::holds_alternative<ScriptError>(nul));
    EXPECT_EQ(std::get<ScriptError>(nul).message, "line 2: a NUL byte: this is not text");

    // The script comes to about 10 million bytes, below the 16 MiB bound, so it is the token that
    // is refused and not the size. Control bytes at both ends must not reach the message raw.
    const std::string long_token = "\x01" + std::string(10'000'000, 'x') + "\x1B[2J";
    const auto cut = parse_key_script("Left " + long_token);
    ASSERT_TRUE(std::holds_alternative<ScriptError>(cut));
    // Forty bytes of the token are kept: the 0x01, shown escaped, and 39 of the x's.
    EXPECT_EQ(std::get<ScriptError>(cut).message,
              "line 1: unknown key '\\x01" + std::string(39, 'x') + "...'");

    // Blanks alone would parse as an empty script, so one byte over the bound is the sole reason
    // for this error.
    const auto too_large = parse_key_script(std::string(kMaxKeyScriptBytes + 1, ' '));
    ASSERT_TRUE(std::holds_alternative<ScriptError>(too_large));
    EXPECT_NE(std::get<ScriptError>(too_large).message.find("16 MiB"), std::string::npos);
}

// Pins the whole message, where the table above checks its parts.
TEST(KeyScript, UnknownKeyMessageHasTheHostFormat) {
    const auto result = parse_key_script("Left\nF13\n");
    ASSERT_TRUE(std::holds_alternative<ScriptError>(result));
    EXPECT_EQ(std::get<ScriptError>(result).message, "line 2: unknown key 'F13'");
}

}  // namespace
}  // namespace host
