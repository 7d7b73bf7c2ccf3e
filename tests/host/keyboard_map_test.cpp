/*
 * Maps a key with its modifiers and locks to the scan code and character code that a PC BIOS
 * stores, and checks the lookups that lead to a key. bios_key handles single keystrokes, with an
 * empty optional for one that stores nothing. key_from_name, key_from_hid_usage and key_for_char
 * find the key, and AltKeypadEntry gathers digits typed under Alt until release_alt gives the
 * character. Several loops do arithmetic on Key values, so they depend on the order of that enum:
 * letters in a row from kA, keypad digits in a row from kKp0, and the main block no later than
 * kEsc.
 */
#include "host/keys/keyboard_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/key_pair_printer.h"

namespace host {

namespace {

constexpr Modifiers kPlain{};
// The designated initializers name one flag each; the others keep their defaults, which the tests
// take to be off.
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Locks kNoLocks{};
constexpr Locks kNumLock{.num_lock = true};
constexpr Locks kCapsLock{.caps_lock = true};

// Takes ints so that sums such as 'A' + i can be passed without a cast at the call; the casts keep
// the low 8 bits. The result is an optional so that it compares directly with what bios_key and
// release_alt return.
std::optional<pc::KeyPair> pair(int scan, int chr) {
    return pc::KeyPair{static_cast<std::uint8_t>(scan), static_cast<std::uint8_t>(chr)};
}
// Not the same as a character code of 0: Ctrl+2 does store a key, pair(0x03, 0x00), while Ctrl+1
// stores none.
constexpr std::optional<pc::KeyPair> kNothing = std::nullopt;

struct KeystrokeCase {
    // Serves only as the label of a failing row, so it has to be kept in step with the key,
    // modifiers and locks by hand.
    std::string_view what;
    Key key;
    Modifiers mods;
    Locks locks;
    std::optional<pc::KeyPair> expected;
};

TEST(KeyboardMap, KeystrokesGiveTheirBiosPairs) {
    // Ctrl+H and Backspace both give character 0x08, and the scan codes 0x23 and 0x0E tell them
    // apart. F1 to F10 count up from a base for each modifier: Alt+F1 is 0x68, so Alt+F10 is 0x68
    // + 9 = 0x71. F11 and F12 lie outside those runs, as 0x85 for F11 shows. Alt with a keypad
    // digit stores nothing at once because the digit belongs to an Alt entry, tested further down.
    const KeystrokeCase cases[] = {
        // Ctrl+letter shares its character code with a dedicated key but keeps its scan code.
        {"Ctrl+H", Key::kH, kCtrl, kNoLocks, pair(0x23, 0x08)},
        {"Ctrl+I", Key::kI, kCtrl, kNoLocks, pair(0x17, 0x09)},
        {"Ctrl+M", Key::kM, kCtrl, kNoLocks, pair(0x32, 0x0D)},
        {"Ctrl+[", Key::kLeftBracket, kCtrl, kNoLocks, pair(0x1A, 0x1B)},
        {"Alt+X", Key::kX, kAlt, kNoLocks, pair(0x2D, 0x00)},
        {"Ctrl+2 is NUL", Key::kDigit2, kCtrl, kNoLocks, pair(0x03, 0x00)},
        {"Ctrl+6", Key::kDigit6, kCtrl, kNoLocks, pair(0x07, 0x1E)},
        {"Ctrl+-", Key::kMinus, kCtrl, kNoLocks, pair(0x0C, 0x1F)},
        {"Alt+1", Key::kDigit1, kAlt, kNoLocks, pair(0x78, 0x00)},
        {"Alt+=", Key::kEquals, kAlt, kNoLocks, pair(0x83, 0x00)},
        {"Alt+;", Key::kSemicolon, kAlt, kNoLocks, pair(0x27, 0x00)},
        {"Ctrl+Space", Key::kSpace, kCtrl, kNoLocks, pair(0x39, 0x20)},
        {"Alt+Space", Key::kSpace, kAlt, kNoLocks, pair(0x39, 0x20)},
        {"Ctrl+Enter", Key::kEnter, kCtrl, kNoLocks, pair(0x1C, 0x0A)},
        {"Alt+Enter", Key::kEnter, kAlt, kNoLocks, pair(0x1C, 0x00)},
        {"Alt+Esc", Key::kEsc, kAlt, kNoLocks, pair(0x01, 0x00)},
        {"Backspace", Key::kBackspace, kPlain, kNoLocks, pair(0x0E, 0x08)},
        {"Shift+Backspace", Key::kBackspace, kShift, kNoLocks, pair(0x0E, 0x08)},
        {"Ctrl+Backspace", Key::kBackspace, kCtrl, kNoLocks, pair(0x0E, 0x7F)},
        {"Alt+Backspace", Key::kBackspace, kAlt, kNoLocks, pair(0x0E, 0x00)},
        {"Tab", Key::kTab, kPlain, kNoLocks, pair(0x0F, 0x09)},
        {"Shift+Tab", Key::kTab, kShift, kNoLocks, pair(0x0F, 0x00)},
        {"Ctrl+Tab", Key::kTab, kCtrl, kNoLocks, pair(0x94, 0x00)},
        {"Alt+Tab", Key::kTab, kAlt, kNoLocks, pair(0xA5, 0x00)},
        {"F1", Key::kF1, kPlain, kNoLocks, pair(0x3B, 0x00)},
        {"Shift+F1", Key::kF1, kShift, kNoLocks, pair(0x54, 0x00)},
        {"Ctrl+F1", Key::kF1, kCtrl, kNoLocks, pair(0x5E, 0x00)},
        {"Alt+F1", Key::kF1, kAlt, kNoLocks, pair(0x68, 0x00)},
        {"F7", Key::kF7, kPlain, kNoLocks, pair(0x41, 0x00)},
        {"Alt+F10", Key::kF10, kAlt, kNoLocks, pair(0x71, 0x00)},
        {"F11", Key::kF11, kPlain, kNoLocks, pair(0x85, 0x00)},
        {"Shift+F12", Key::kF12, kShift, kNoLocks, pair(0x88, 0x00)},
        {"Alt+F12", Key::kF12, kAlt, kNoLocks, pair(0x8C, 0x00)},
        // Alt wins over Ctrl, Ctrl over Shift.
        {"Ctrl+Shift+F1", Key::kF1, {.shift = true, .ctrl = true}, kNoLocks, pair(0x5E, 0x00)},
        {"Ctrl+Alt+F1", Key::kF1, {.ctrl = true, .alt = true}, kNoLocks, pair(0x68, 0x00)},
        {"Shift+Alt+A", Key::kA, {.shift = true, .alt = true}, kNoLocks, pair(0x1E, 0x00)},
        // CapsLock swaps plain and Shift for letters only.
        {"CapsLock a", Key::kA, kPlain, kCapsLock, pair(0x1E, 0x41)},
        {"CapsLock Shift+a", Key::kA, kShift, kCapsLock, pair(0x1E, 0x61)},
        {"CapsLock Ctrl+a", Key::kA, kCtrl, kCapsLock, pair(0x1E, 0x01)},
        {"CapsLock 1", Key::kDigit1, kPlain, kCapsLock, pair(0x02, 0x31)},
        {"CapsLock [", Key::kLeftBracket, kPlain, kCapsLock, pair(0x1A, 0x5B)},
        {"NumLock a", Key::kA, kPlain, kNumLock, pair(0x1E, 0x61)},
        {"NumLock Shift+1", Key::kDigit1, kShift, kNumLock, pair(0x02, 0x21)},
        // Grey keys: E0 with and without Shift or Ctrl, whatever NumLock; their own codes with Alt.
        {"grey Home", Key::kHome, kPlain, kNoLocks, pair(0x47, 0xE0)},
        {"Shift+grey Home, NumLock", Key::kHome, kShift, kNumLock, pair(0x47, 0xE0)},
        {"Ctrl+grey Left", Key::kLeft, kCtrl, kNoLocks, pair(0x73, 0xE0)},
        {"Ctrl+grey PgUp", Key::kPageUp, kCtrl, kNoLocks, pair(0x84, 0xE0)},
        {"Alt+grey Up", Key::kUp, kAlt, kNoLocks, pair(0x98, 0x00)},
        {"Alt+grey Delete", Key::kDelete, kAlt, kNoLocks, pair(0xA3, 0x00)},
        // Keypad: Shift reverses NumLock; Ctrl ignores it.
        {"KP4", Key::kKp4, kPlain, kNoLocks, pair(0x4B, 0x00)},
        {"Shift+KP4", Key::kKp4, kShift, kNoLocks, pair(0x4B, 0x34)},
        {"NumLock KP4", Key::kKp4, kPlain, kNumLock, pair(0x4B, 0x34)},
        {"NumLock Shift+KP4", Key::kKp4, kShift, kNumLock, pair(0x4B, 0x00)},
        {"KP5", Key::kKp5, kPlain, kNoLocks, pair(0x4C, 0x00)},
        {"NumLock KP.", Key::kKpPeriod, kPlain, kNumLock, pair(0x53, 0x2E)},
        {"NumLock Ctrl+KP7", Key::kKp7, kCtrl, kNumLock, pair(0x77, 0x00)},
        {"CapsLock KP1", Key::kKp1, kPlain, kCapsLock, pair(0x4F, 0x00)},
        {"KP*", Key::kKpStar, kPlain, kNoLocks, pair(0x37, 0x2A)},
        {"NumLock KP*", Key::kKpStar, kPlain, kNumLock, pair(0x37, 0x2A)},
        {"Ctrl+KP-", Key::kKpMinus, kCtrl, kNoLocks, pair(0x8E, 0x00)},
        {"Alt+KP+", Key::kKpPlus, kAlt, kNoLocks, pair(0x4E, 0x00)},
        {"grey KP/", Key::kKpSlash, kPlain, kNoLocks, pair(0xE0, 0x2F)},
        {"Shift+grey KP/", Key::kKpSlash, kShift, kNumLock, pair(0xE0, 0x2F)},
        {"Ctrl+grey KP/", Key::kKpSlash, kCtrl, kNoLocks, pair(0x95, 0x00)},
        {"Alt+grey KP/", Key::kKpSlash, kAlt, kNoLocks, pair(0xA4, 0x00)},
        {"grey KPEnter", Key::kKpEnter, kPlain, kNoLocks, pair(0xE0, 0x0D)},
        {"Ctrl+grey KPEnter", Key::kKpEnter, kCtrl, kNoLocks, pair(0xE0, 0x0A)},
        {"Alt+grey KPEnter", Key::kKpEnter, kAlt, kNoLocks, pair(0xA6, 0x00)},
        {"102-key extra key", Key::kNonUsBackslash, kShift, kNoLocks, pair(0x56, 0x7C)},
        // Keystrokes the BIOS stores nothing for.
        {"Ctrl+1", Key::kDigit1, kCtrl, kNoLocks, kNothing},
        {"Ctrl+=", Key::kEquals, kCtrl, kNoLocks, kNothing},
        {"Ctrl+/", Key::kSlash, kCtrl, kNoLocks, kNothing},
        {"Ctrl+102-key extra key", Key::kNonUsBackslash, kCtrl, kNoLocks, kNothing},
        {"Alt+KP5 (digit entry)", Key::kKp5, kAlt, kNumLock, kNothing},
        {"Alt+KP.", Key::kKpPeriod, kAlt, kNoLocks, kNothing},
        {"Ctrl+Alt+Delete resets", Key::kDelete, {.ctrl = true, .alt = true}, kNoLocks, kNothing},
        {"Ctrl+Alt+KP. resets", Key::kKpPeriod, {.ctrl = true, .alt = true}, kNumLock, kNothing},
    };
    for (const KeystrokeCase& c : cases) {
        // A mismatch doesn't stop the loop, so one run lists every wrong row.
        EXPECT_EQ(bios_key(c.key, c.mods, c.locks), c.expected) << c.what;
    }
}

TEST(KeyboardMap, LettersFollowTheAsciiPattern) {
    for (int i = 0; i < 26; ++i) {
        // Works only while the letters stand in alphabetical order without gaps in Key.
        const Key key = static_cast<Key>(static_cast<int>(Key::kA) + i);
        const auto plain = bios_key(key, kPlain, kNoLocks);
        // Stops before the optional is read, which would be undefined if it were empty.
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->chr, 'a' + i);
        // Using the plain key's scan code here shows that modifiers change the character of a
        // letter and never its scan code. The scan codes themselves are checked for just a few
        // letters, in the table above.
        EXPECT_EQ(bios_key(key, kShift, kNoLocks), pair(plain->scan, 'A' + i));
        // Ctrl gives 1 for A up to 26 for Z; H, with i = 7, gives 8.
        EXPECT_EQ(bios_key(key, kCtrl, kNoLocks), pair(plain->scan, 1 + i));
        EXPECT_EQ(bios_key(key, kAlt, kNoLocks), pair(plain->scan, 0x00));
    }
}

// Each keypad cursor key shares its scan code with the grey key of the same name; the grey
// key is told apart by character code E0.
TEST(KeyboardMap, KeypadCursorKeysShareScanCodesWithTheGreyKeys) {
    // KP5 is left out because no grey key shares its position.
    const std::pair<Key, Key> twins[] = {
        {Key::kKp0, Key::kInsert}, {Key::kKpPeriod, Key::kDelete}, {Key::kKp7, Key::kHome},
        {Key::kKp1, Key::kEnd},    {Key::kKp9, Key::kPageUp},      {Key::kKp3, Key::kPageDown},
        {Key::kKp8, Key::kUp},     {Key::kKp2, Key::kDown},        {Key::kKp4, Key::kLeft},
        {Key::kKp6, Key::kRight},
    };
    for (const auto& [keypad, grey] : twins) {
        SCOPED_TRACE(std::string(key_name(keypad)));
        // Shift is missing here because with NumLock off it makes the keypad type digits, and Alt
        // because it starts a digit entry. Both would break the match with the grey key.
        for (const Modifiers mods : {kPlain, kCtrl}) {
            const auto kp = bios_key(keypad, mods, kNoLocks);
            const auto gr = bios_key(grey, mods, kNoLocks);
            ASSERT_TRUE(kp && gr);
            // For KP4 and Left this is 0x4B plain and 0x73 with Ctrl.
            EXPECT_EQ(kp->scan, gr->scan);
            EXPECT_EQ(kp->chr, 0x00);
            EXPECT_EQ(gr->chr, 0xE0);
        }
        // Shift with NumLock on is the cursor key again; NumLock on alone types the digit.
        EXPECT_EQ(bios_key(keypad, kShift, kNumLock), bios_key(keypad, kPlain, kNoLocks));
        // NumLock and Shift each switch the keypad from cursor keys to digits, and together they
        // cancel out. KP4 therefore gives pair(0x4B, 0x34) with either one alone.
        EXPECT_EQ(bios_key(keypad, kPlain, kNumLock), bios_key(keypad, kShift, kNoLocks));
    }
}

TEST(KeyboardMap, EveryPrintableCharacterIsTypedByOneKey) {
    // The symbols that need Shift on a US keyboard; capital letters are covered by the range check
    // in the loop.
    const std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";
    // The bounds are the space and the tilde, the first and last printable ASCII characters.
    for (int code = 0x20; code <= 0x7E; ++code) {
        const char c = static_cast<char>(code);
        SCOPED_TRACE(std::string(1, c));
        const auto typed = key_for_char(c);
        ASSERT_TRUE(typed);
        const auto [key, shift] = *typed;
        const bool needs_shift = (c >= 'A' && c <= 'Z') || shifted.find(c) != shifted.npos;
        EXPECT_EQ(shift, needs_shift);
        // Sends the key found back through bios_key, so the two mappings have to agree: '!' leads
        // to Shift with the 1 key, and that must give 0x21 again. CapsLock stays off, as it would
        // swap the case of letters.
        const auto bios = bios_key(key, Modifiers{.shift = shift}, kNoLocks);
        ASSERT_TRUE(bios);
        EXPECT_EQ(bios->chr, code);
        // The main block types it, not the keypad or the 102-key extra key.
        EXPECT_LE(static_cast<int>(key), static_cast<int>(Key::kEsc));
    }
    // The keypad has a star too, but the lookup has to choose Shift+8 from the main block.
    EXPECT_EQ(key_for_char('*'), (std::pair{Key::kDigit8, true}));
    // The Tab key does give character 0x09, yet key_for_char finds no key for it, nor for 0x7F,
    // which Ctrl+Backspace gives.
    EXPECT_EQ(key_for_char('\t'), std::nullopt);
    EXPECT_EQ(key_for_char('\x7F'), std::nullopt);
}

TEST(KeyboardMap, NamesAndHidUsagesRoundTripForEveryKey) {
    // Key values must run from 0 to kKeyCount - 1 without gaps, since each number is cast straight
    // to a Key.
    for (int i = 0; i < kKeyCount; ++i) {
        const Key key = static_cast<Key>(i);
        // The round trip also proves names unique: if two keys shared one, the lookup could return
        // just one of them and the other would fail here. The same goes for the usages below.
        EXPECT_EQ(key_from_name(key_name(key)), key) << key_name(key);
        EXPECT_EQ(key_from_hid_usage(hid_usage(key)), key) << key_name(key);
    }
}

TEST(KeyboardMap, NamesMatchAnyCaseExceptSingleLetters) {
    EXPECT_EQ(key_from_name("esc"), Key::kEsc);
    EXPECT_EQ(key_from_name("PGDN"), Key::kPageDown);
    EXPECT_EQ(key_from_name("kpenter"), Key::kKpEnter);
    EXPECT_EQ(key_from_name("KP."), Key::kKpPeriod);
    // The KP prefix alone separates the keypad's period from the one in the main block.
    EXPECT_EQ(key_from_name("."), Key::kPeriod);
    EXPECT_EQ(key_from_name("Enter"), Key::kEnter);
    EXPECT_EQ(key_from_name("h"), Key::kH);
    EXPECT_EQ(key_from_name("7"), Key::kDigit7);
    // A capital letter is refused and not folded to lower case, though longer names match in any
    // case. The script parser reports a bare "A" with a hint about lower case.
    EXPECT_EQ(key_from_name("H"), std::nullopt);
    EXPECT_EQ(key_from_name("F13"), std::nullopt);
    EXPECT_EQ(key_from_name(""), std::nullopt);
    // The accepted name is the short one, PgUp, so the long form is unknown even though the
    // enumerator is called kPageUp.
    EXPECT_EQ(key_from_name("PageUp"), std::nullopt);
}

// The numbers come from the USB HID usage tables, so they are fixed from outside and can't be
// renumbered to suit the Key enum.
TEST(KeyboardMap, HidUsagesAreTheKeyboardPageNumbers) {
    EXPECT_EQ(hid_usage(Key::kA), 0x04);
    EXPECT_EQ(hid_usage(Key::kDigit1), 0x1E);
    // Zero comes after nine in HID: 0x1E + 9 = 0x27. The keypad does the same, from 0x59 for KP1
    // to 0x62 for KP0, whereas Key puts kKp0 first, so one fixed offset can't convert keypad
    // digits.
    EXPECT_EQ(hid_usage(Key::kDigit0), 0x27);
    EXPECT_EQ(hid_usage(Key::kEnter), 0x28);
    EXPECT_EQ(hid_usage(Key::kF1), 0x3A);
    EXPECT_EQ(hid_usage(Key::kF12), 0x45);
    EXPECT_EQ(hid_usage(Key::kRight), 0x4F);
    EXPECT_EQ(hid_usage(Key::kUp), 0x52);
    EXPECT_EQ(hid_usage(Key::kKpSlash), 0x54);
    EXPECT_EQ(hid_usage(Key::kKpEnter), 0x58);
    EXPECT_EQ(hid_usage(Key::kKp1), 0x59);
    EXPECT_EQ(hid_usage(Key::kKp0), 0x62);
    EXPECT_EQ(hid_usage(Key::kNonUsBackslash), 0x64);
    EXPECT_EQ(key_from_hid_usage(0x32), Key::kBackslash);  // ISO "non-US #"
    EXPECT_EQ(key_from_hid_usage(0x39), std::nullopt);     // CapsLock
    EXPECT_EQ(key_from_hid_usage(0x53), std::nullopt);     // NumLock
    // In HID, usage 0 means that no key is pressed.
    EXPECT_EQ(key_from_hid_usage(0), std::nullopt);
}

TEST(KeyboardMap, KeypadDigitsAreOnlyTheKeypadDigitKeys) {
    for (int digit = 0; digit <= 9; ++digit) {
        // Holds only while kKp0 to kKp9 follow each other in numeric order in Key.
        EXPECT_EQ(keypad_digit(static_cast<Key>(static_cast<int>(Key::kKp0) + digit)), digit);
    }
    EXPECT_EQ(keypad_digit(Key::kKpPeriod), std::nullopt);
    EXPECT_EQ(keypad_digit(Key::kKpStar), std::nullopt);
    // The digits of the main row don't count, since Alt with one of them stores a key of its own,
    // such as 0x78 for Alt+1.
    EXPECT_EQ(keypad_digit(Key::kDigit5), std::nullopt);
    // Home shares its scan code with KP7, so the answer has to depend on the key and not on the
    // scan code.
    EXPECT_EQ(keypad_digit(Key::kHome), std::nullopt);
}

struct AltEntryCase {
    // Digits in the order they are pressed while Alt is held down.
    std::vector<int> digits;
    std::optional<pc::KeyPair> expected;
};

TEST(KeyboardMap, AltKeypadEntryGivesScanCodeZeroAndTheValueModulo256) {
    // 257 wraps to 1, and 1000 - 3 * 256 = 232, which is 0xE8. A leading zero changes nothing. A
    // value of 0 gives no key, whether it was typed as 0, reached by wrapping from 256, or left by
    // typing no digit.
    const AltEntryCase cases[] = {
        {{6, 5}, pair(0x00, 0x41)},
        {{0, 6, 5}, pair(0x00, 0x41)},
        {{2, 5, 5}, pair(0x00, 0xFF)},
        {{2, 5, 7}, pair(0x00, 0x01)},
        {{1, 0, 0, 0}, pair(0x00, 0xE8)},
        {{0}, kNothing},
        {{2, 5, 6}, kNothing},
        {{}, kNothing},
    };
    for (const AltEntryCase& c : cases) {
        AltKeypadEntry entry;
        for (const int digit : c.digits) entry.press_digit(digit);
        // Being active depends on a digit having been pressed and not on the value: a lone 0 makes
        // the entry active although its release gives nothing.
        EXPECT_EQ(entry.active(), !c.digits.empty());
        EXPECT_EQ(entry.release_alt(), c.expected) << ::testing::PrintToString(c.digits);
        // Releasing Alt ends the entry even when no key came of it, as with 256.
        EXPECT_FALSE(entry.active());
    }
}

TEST(KeyboardMap, AltKeypadEntryStartsAfreshAfterRelease) {
    AltKeypadEntry entry;
    entry.press_digit(9);
    entry.press_digit(7);
    // 97 is 0x61, the character 'a'.
    EXPECT_EQ(entry.release_alt(), pair(0x00, 0x61));
    entry.press_digit(4);
    // If the digits 9 and 7 were still held, this would be 974, which wraps to 0xCE instead of
    // 0x04.
    EXPECT_EQ(entry.release_alt(), pair(0x00, 0x04));
    // A second release with no digit in between must not give the last character again.
    EXPECT_EQ(entry.release_alt(), kNothing);
}

}  // namespace
}  // namespace host
