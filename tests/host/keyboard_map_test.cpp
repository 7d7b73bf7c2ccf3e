#include "host/keyboard_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// Readable pairs in failure messages.
static void PrintTo(const BiosKey& key, std::ostream* os) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X/%02X", key.scan, key.chr);
    *os << text;
}

namespace {

constexpr Modifiers kPlain{};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Locks kNoLocks{};
constexpr Locks kNumLock{.num_lock = true};
constexpr Locks kCapsLock{.caps_lock = true};

std::optional<BiosKey> pair(int scan, int chr) {
    return BiosKey{static_cast<std::uint8_t>(scan), static_cast<std::uint8_t>(chr)};
}
constexpr std::optional<BiosKey> kNothing = std::nullopt;

struct KeystrokeCase {
    std::string_view what;
    Key key;
    Modifiers mods;
    Locks locks;
    std::optional<BiosKey> expected;
};

TEST(KeyboardMap, KeystrokesGiveTheirBiosPairs) {
    const KeystrokeCase cases[] = {
        // Ctrl+letter shares its character code with a dedicated key but keeps its scan code.
        {"Ctrl+H", Key::H, kCtrl, kNoLocks, pair(0x23, 0x08)},
        {"Ctrl+I", Key::I, kCtrl, kNoLocks, pair(0x17, 0x09)},
        {"Ctrl+M", Key::M, kCtrl, kNoLocks, pair(0x32, 0x0D)},
        {"Ctrl+[", Key::LeftBracket, kCtrl, kNoLocks, pair(0x1A, 0x1B)},
        {"Alt+X", Key::X, kAlt, kNoLocks, pair(0x2D, 0x00)},
        {"Ctrl+2 is NUL", Key::Digit2, kCtrl, kNoLocks, pair(0x03, 0x00)},
        {"Ctrl+6", Key::Digit6, kCtrl, kNoLocks, pair(0x07, 0x1E)},
        {"Ctrl+-", Key::Minus, kCtrl, kNoLocks, pair(0x0C, 0x1F)},
        {"Alt+1", Key::Digit1, kAlt, kNoLocks, pair(0x78, 0x00)},
        {"Alt+=", Key::Equals, kAlt, kNoLocks, pair(0x83, 0x00)},
        {"Alt+;", Key::Semicolon, kAlt, kNoLocks, pair(0x27, 0x00)},
        {"Ctrl+Space", Key::Space, kCtrl, kNoLocks, pair(0x39, 0x20)},
        {"Alt+Space", Key::Space, kAlt, kNoLocks, pair(0x39, 0x20)},
        {"Ctrl+Enter", Key::Enter, kCtrl, kNoLocks, pair(0x1C, 0x0A)},
        {"Alt+Enter", Key::Enter, kAlt, kNoLocks, pair(0x1C, 0x00)},
        {"Alt+Esc", Key::Esc, kAlt, kNoLocks, pair(0x01, 0x00)},
        {"Backspace", Key::Backspace, kPlain, kNoLocks, pair(0x0E, 0x08)},
        {"Shift+Backspace", Key::Backspace, kShift, kNoLocks, pair(0x0E, 0x08)},
        {"Ctrl+Backspace", Key::Backspace, kCtrl, kNoLocks, pair(0x0E, 0x7F)},
        {"Alt+Backspace", Key::Backspace, kAlt, kNoLocks, pair(0x0E, 0x00)},
        {"Tab", Key::Tab, kPlain, kNoLocks, pair(0x0F, 0x09)},
        {"Shift+Tab", Key::Tab, kShift, kNoLocks, pair(0x0F, 0x00)},
        {"Ctrl+Tab", Key::Tab, kCtrl, kNoLocks, pair(0x94, 0x00)},
        {"Alt+Tab", Key::Tab, kAlt, kNoLocks, pair(0xA5, 0x00)},
        {"F1", Key::F1, kPlain, kNoLocks, pair(0x3B, 0x00)},
        {"Shift+F1", Key::F1, kShift, kNoLocks, pair(0x54, 0x00)},
        {"Ctrl+F1", Key::F1, kCtrl, kNoLocks, pair(0x5E, 0x00)},
        {"Alt+F1", Key::F1, kAlt, kNoLocks, pair(0x68, 0x00)},
        {"F7", Key::F7, kPlain, kNoLocks, pair(0x41, 0x00)},
        {"Alt+F10", Key::F10, kAlt, kNoLocks, pair(0x71, 0x00)},
        {"F11", Key::F11, kPlain, kNoLocks, pair(0x85, 0x00)},
        {"Shift+F12", Key::F12, kShift, kNoLocks, pair(0x88, 0x00)},
        {"Alt+F12", Key::F12, kAlt, kNoLocks, pair(0x8C, 0x00)},
        // Alt wins over Ctrl, Ctrl over Shift.
        {"Ctrl+Shift+F1", Key::F1, {.shift = true, .ctrl = true}, kNoLocks, pair(0x5E, 0x00)},
        {"Ctrl+Alt+F1", Key::F1, {.ctrl = true, .alt = true}, kNoLocks, pair(0x68, 0x00)},
        {"Shift+Alt+A", Key::A, {.shift = true, .alt = true}, kNoLocks, pair(0x1E, 0x00)},
        // CapsLock swaps plain and Shift for letters only.
        {"CapsLock a", Key::A, kPlain, kCapsLock, pair(0x1E, 0x41)},
        {"CapsLock Shift+a", Key::A, kShift, kCapsLock, pair(0x1E, 0x61)},
        {"CapsLock Ctrl+a", Key::A, kCtrl, kCapsLock, pair(0x1E, 0x01)},
        {"CapsLock 1", Key::Digit1, kPlain, kCapsLock, pair(0x02, 0x31)},
        {"CapsLock [", Key::LeftBracket, kPlain, kCapsLock, pair(0x1A, 0x5B)},
        {"NumLock a", Key::A, kPlain, kNumLock, pair(0x1E, 0x61)},
        {"NumLock Shift+1", Key::Digit1, kShift, kNumLock, pair(0x02, 0x21)},
        // Grey keys: E0 with and without Shift or Ctrl, whatever NumLock; their own codes with Alt.
        {"grey Home", Key::Home, kPlain, kNoLocks, pair(0x47, 0xE0)},
        {"Shift+grey Home, NumLock", Key::Home, kShift, kNumLock, pair(0x47, 0xE0)},
        {"Ctrl+grey Left", Key::Left, kCtrl, kNoLocks, pair(0x73, 0xE0)},
        {"Ctrl+grey PgUp", Key::PageUp, kCtrl, kNoLocks, pair(0x84, 0xE0)},
        {"Alt+grey Up", Key::Up, kAlt, kNoLocks, pair(0x98, 0x00)},
        {"Alt+grey Delete", Key::Delete, kAlt, kNoLocks, pair(0xA3, 0x00)},
        // Keypad: Shift reverses NumLock; Ctrl ignores it.
        {"KP4", Key::Kp4, kPlain, kNoLocks, pair(0x4B, 0x00)},
        {"Shift+KP4", Key::Kp4, kShift, kNoLocks, pair(0x4B, 0x34)},
        {"NumLock KP4", Key::Kp4, kPlain, kNumLock, pair(0x4B, 0x34)},
        {"NumLock Shift+KP4", Key::Kp4, kShift, kNumLock, pair(0x4B, 0x00)},
        {"KP5", Key::Kp5, kPlain, kNoLocks, pair(0x4C, 0x00)},
        {"NumLock KP.", Key::KpPeriod, kPlain, kNumLock, pair(0x53, 0x2E)},
        {"NumLock Ctrl+KP7", Key::Kp7, kCtrl, kNumLock, pair(0x77, 0x00)},
        {"CapsLock KP1", Key::Kp1, kPlain, kCapsLock, pair(0x4F, 0x00)},
        {"KP*", Key::KpStar, kPlain, kNoLocks, pair(0x37, 0x2A)},
        {"NumLock KP*", Key::KpStar, kPlain, kNumLock, pair(0x37, 0x2A)},
        {"Ctrl+KP-", Key::KpMinus, kCtrl, kNoLocks, pair(0x8E, 0x00)},
        {"Alt+KP+", Key::KpPlus, kAlt, kNoLocks, pair(0x4E, 0x00)},
        {"grey KP/", Key::KpSlash, kPlain, kNoLocks, pair(0xE0, 0x2F)},
        {"Shift+grey KP/", Key::KpSlash, kShift, kNumLock, pair(0xE0, 0x2F)},
        {"Ctrl+grey KP/", Key::KpSlash, kCtrl, kNoLocks, pair(0x95, 0x00)},
        {"Alt+grey KP/", Key::KpSlash, kAlt, kNoLocks, pair(0xA4, 0x00)},
        {"grey KPEnter", Key::KpEnter, kPlain, kNoLocks, pair(0xE0, 0x0D)},
        {"Ctrl+grey KPEnter", Key::KpEnter, kCtrl, kNoLocks, pair(0xE0, 0x0A)},
        {"Alt+grey KPEnter", Key::KpEnter, kAlt, kNoLocks, pair(0xA6, 0x00)},
        {"102-key extra key", Key::NonUsBackslash, kShift, kNoLocks, pair(0x56, 0x7C)},
        // Keystrokes the BIOS stores nothing for.
        {"Ctrl+1", Key::Digit1, kCtrl, kNoLocks, kNothing},
        {"Ctrl+=", Key::Equals, kCtrl, kNoLocks, kNothing},
        {"Ctrl+/", Key::Slash, kCtrl, kNoLocks, kNothing},
        {"Ctrl+102-key extra key", Key::NonUsBackslash, kCtrl, kNoLocks, kNothing},
        {"Alt+KP5 (digit entry)", Key::Kp5, kAlt, kNumLock, kNothing},
        {"Alt+KP.", Key::KpPeriod, kAlt, kNoLocks, kNothing},
        {"Ctrl+Alt+Delete resets", Key::Delete, {.ctrl = true, .alt = true}, kNoLocks, kNothing},
        {"Ctrl+Alt+KP. resets", Key::KpPeriod, {.ctrl = true, .alt = true}, kNumLock, kNothing},
    };
    for (const KeystrokeCase& c : cases) {
        EXPECT_EQ(bios_key(c.key, c.mods, c.locks), c.expected) << c.what;
    }
}

TEST(KeyboardMap, LettersFollowTheAsciiPattern) {
    for (int i = 0; i < 26; ++i) {
        const Key key = static_cast<Key>(static_cast<int>(Key::A) + i);
        const auto plain = bios_key(key, kPlain, kNoLocks);
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->chr, 'a' + i);
        EXPECT_EQ(bios_key(key, kShift, kNoLocks), pair(plain->scan, 'A' + i));
        EXPECT_EQ(bios_key(key, kCtrl, kNoLocks), pair(plain->scan, 1 + i));
        EXPECT_EQ(bios_key(key, kAlt, kNoLocks), pair(plain->scan, 0x00));
    }
}

// Each keypad cursor key shares its scan code with the grey key of the same name; the grey
// key is told apart by character code E0.
TEST(KeyboardMap, KeypadCursorKeysShareScanCodesWithTheGreyKeys) {
    const std::pair<Key, Key> twins[] = {
        {Key::Kp0, Key::Insert}, {Key::KpPeriod, Key::Delete}, {Key::Kp7, Key::Home},
        {Key::Kp1, Key::End},    {Key::Kp9, Key::PageUp},      {Key::Kp3, Key::PageDown},
        {Key::Kp8, Key::Up},     {Key::Kp2, Key::Down},        {Key::Kp4, Key::Left},
        {Key::Kp6, Key::Right},
    };
    for (const auto& [keypad, grey] : twins) {
        SCOPED_TRACE(std::string(key_name(keypad)));
        for (const Modifiers mods : {kPlain, kCtrl}) {
            const auto kp = bios_key(keypad, mods, kNoLocks);
            const auto gr = bios_key(grey, mods, kNoLocks);
            ASSERT_TRUE(kp && gr);
            EXPECT_EQ(kp->scan, gr->scan);
            EXPECT_EQ(kp->chr, 0x00);
            EXPECT_EQ(gr->chr, 0xE0);
        }
        // Shift with NumLock on is the cursor key again; NumLock on alone types the digit.
        EXPECT_EQ(bios_key(keypad, kShift, kNumLock), bios_key(keypad, kPlain, kNoLocks));
        EXPECT_EQ(bios_key(keypad, kPlain, kNumLock), bios_key(keypad, kShift, kNoLocks));
    }
}

TEST(KeyboardMap, EveryPrintableCharacterIsTypedByOneKey) {
    const std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";
    for (int code = 0x20; code <= 0x7E; ++code) {
        const char c = static_cast<char>(code);
        SCOPED_TRACE(std::string(1, c));
        const auto typed = key_for_char(c);
        ASSERT_TRUE(typed);
        const auto [key, shift] = *typed;
        const bool needs_shift = (c >= 'A' && c <= 'Z') || shifted.find(c) != shifted.npos;
        EXPECT_EQ(shift, needs_shift);
        const auto bios = bios_key(key, Modifiers{.shift = shift}, kNoLocks);
        ASSERT_TRUE(bios);
        EXPECT_EQ(bios->chr, code);
        // The main block types it, not the keypad or the 102-key extra key.
        EXPECT_LE(static_cast<int>(key), static_cast<int>(Key::Esc));
    }
    EXPECT_EQ(key_for_char('*'), (std::pair{Key::Digit8, true}));
    EXPECT_EQ(key_for_char('\t'), std::nullopt);
    EXPECT_EQ(key_for_char('\x7F'), std::nullopt);
}

TEST(KeyboardMap, NamesAndHidUsagesRoundTripForEveryKey) {
    for (int i = 0; i < kKeyCount; ++i) {
        const Key key = static_cast<Key>(i);
        EXPECT_EQ(key_from_name(key_name(key)), key) << key_name(key);
        EXPECT_EQ(key_from_hid_usage(hid_usage(key)), key) << key_name(key);
    }
}

TEST(KeyboardMap, NamesMatchAnyCaseExceptSingleLetters) {
    EXPECT_EQ(key_from_name("esc"), Key::Esc);
    EXPECT_EQ(key_from_name("PGDN"), Key::PageDown);
    EXPECT_EQ(key_from_name("kpenter"), Key::KpEnter);
    EXPECT_EQ(key_from_name("KP."), Key::KpPeriod);
    EXPECT_EQ(key_from_name("."), Key::Period);
    EXPECT_EQ(key_from_name("Enter"), Key::Enter);
    EXPECT_EQ(key_from_name("h"), Key::H);
    EXPECT_EQ(key_from_name("7"), Key::Digit7);
    EXPECT_EQ(key_from_name("H"), std::nullopt);
    EXPECT_EQ(key_from_name("F13"), std::nullopt);
    EXPECT_EQ(key_from_name(""), std::nullopt);
    EXPECT_EQ(key_from_name("PageUp"), std::nullopt);
}

TEST(KeyboardMap, HidUsagesAreTheKeyboardPageNumbers) {
    EXPECT_EQ(hid_usage(Key::A), 0x04);
    EXPECT_EQ(hid_usage(Key::Digit1), 0x1E);
    EXPECT_EQ(hid_usage(Key::Digit0), 0x27);
    EXPECT_EQ(hid_usage(Key::Enter), 0x28);
    EXPECT_EQ(hid_usage(Key::F1), 0x3A);
    EXPECT_EQ(hid_usage(Key::F12), 0x45);
    EXPECT_EQ(hid_usage(Key::Right), 0x4F);
    EXPECT_EQ(hid_usage(Key::Up), 0x52);
    EXPECT_EQ(hid_usage(Key::KpSlash), 0x54);
    EXPECT_EQ(hid_usage(Key::KpEnter), 0x58);
    EXPECT_EQ(hid_usage(Key::Kp1), 0x59);
    EXPECT_EQ(hid_usage(Key::Kp0), 0x62);
    EXPECT_EQ(hid_usage(Key::NonUsBackslash), 0x64);
    EXPECT_EQ(key_from_hid_usage(0x32), Key::Backslash);  // ISO "non-US #"
    EXPECT_EQ(key_from_hid_usage(0x39), std::nullopt);    // CapsLock
    EXPECT_EQ(key_from_hid_usage(0x53), std::nullopt);    // NumLock
    EXPECT_EQ(key_from_hid_usage(0), std::nullopt);
}

TEST(KeyboardMap, KeypadDigitsAreOnlyTheKeypadDigitKeys) {
    for (int digit = 0; digit <= 9; ++digit) {
        EXPECT_EQ(keypad_digit(static_cast<Key>(static_cast<int>(Key::Kp0) + digit)), digit);
    }
    EXPECT_EQ(keypad_digit(Key::KpPeriod), std::nullopt);
    EXPECT_EQ(keypad_digit(Key::KpStar), std::nullopt);
    EXPECT_EQ(keypad_digit(Key::Digit5), std::nullopt);
    EXPECT_EQ(keypad_digit(Key::Home), std::nullopt);
}

struct AltEntryCase {
    std::vector<int> digits;
    std::optional<BiosKey> expected;
};

TEST(KeyboardMap, AltKeypadEntryGivesScanCodeZeroAndTheValueModulo256) {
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
        EXPECT_EQ(entry.active(), !c.digits.empty());
        EXPECT_EQ(entry.release_alt(), c.expected) << ::testing::PrintToString(c.digits);
        EXPECT_FALSE(entry.active());
    }
}

TEST(KeyboardMap, AltKeypadEntryStartsAfreshAfterRelease) {
    AltKeypadEntry entry;
    entry.press_digit(9);
    entry.press_digit(7);
    EXPECT_EQ(entry.release_alt(), pair(0x00, 0x61));
    entry.press_digit(4);
    EXPECT_EQ(entry.release_alt(), pair(0x00, 0x04));
    EXPECT_EQ(entry.release_alt(), kNothing);
}

}  // namespace
}  // namespace host
