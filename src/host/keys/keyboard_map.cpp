// The key table: one row per key, and the rules that pick a column from it.
#include "host/keys/keyboard_map.h"

#include <array>
#include <cassert>
#include <cstddef>

#include "host/keys/ascii_case.h"

namespace host {
namespace {

// How a key's columns are chosen besides Alt > Ctrl > Shift.
enum class Kind : std::uint8_t {
    // Together with kMain, the kinds key_for_char() searches when it looks for the key that types
    // a character.
    kLetter,  // CapsLock swaps plain and Shift
    kMain,    // other typing keys of the main block
    // No lock affects these rows; only the modifiers pick the column.
    kFunction,
    kGrey,    // cursor/edit pad; the keyboard prefixes them with E0h
    kKeypad,  // keypad keys that NumLock leaves alone
    // The Shift column of these rows holds the digit or the period, and keypad_digit() reads it
    // from there.
    kNumPad,  // keypad keys that NumLock switches between cursor and digit
    kIso,     // 102-key extra key: types like a main key, but not on a US keyboard
};

// A cell is a pair as AH/AL in one number (scan code high, character low), or kNone where the
// keyboard BIOS stores nothing.
constexpr int kNone = -1;

// One key with its four possible results. A cell such as 0x1E61 splits into scan code 1Eh and
// character 61h, 'a'. The table is constexpr, so its order can be checked while compiling.
struct Row {
    Key key;
    // Names of more than one character are also found in another case, so two of them must not
    // differ by case alone.
    std::string_view name;  // in key scripts
    // Read in both directions, by hid_usage() and key_from_hid_usage(), so no two rows may share a
    // value.
    int hid_usage;
    Kind kind;
    // Must hold a pair in every row, because scan_code() takes its high byte without testing for
    // kNone.
    int plain;  // kNumPad rows: NumLock off
    int shift;  // kNumPad rows: NumLock on
    // Used whenever Ctrl is down without Alt; Shift and the locks then no longer count.
    int ctrl;
    int alt;  // kNumPad digits: kNone, they feed the Alt+keypad entry
};

// Function 10h values: where the BIOS stores AL=F0h with a scan code (Alt+Esc, Alt+Enter,
// Alt+punctuation, keypad 5) function 10h returns AL=00h, and that is what is listed. On kNumPad
// rows Shift reverses NumLock: Shift with NumLock off gives the NumLock-on column and the other
// way round.
// clang-format off
constexpr std::array<Row, kKeyCount> kRows{{
    // key                 name         HID   kind              plain   Shift   Ctrl    Alt
    {Key::kA,               "a",         0x04, Kind::kLetter,    0x1E61, 0x1E41, 0x1E01, 0x1E00},
    {Key::kB,               "b",         0x05, Kind::kLetter,    0x3062, 0x3042, 0x3002, 0x3000},
    {Key::kC,               "c",         0x06, Kind::kLetter,    0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {Key::kD,               "d",         0x07, Kind::kLetter,    0x2064, 0x2044, 0x2004, 0x2000},
    {Key::kE,               "e",         0x08, Kind::kLetter,    0x1265, 0x1245, 0x1205, 0x1200},
    {Key::kF,               "f",         0x09, Kind::kLetter,    0x2166, 0x2146, 0x2106, 0x2100},
    {Key::kG,               "g",         0x0A, Kind::kLetter,    0x2267, 0x2247, 0x2207, 0x2200},
    {Key::kH,               "h",         0x0B, Kind::kLetter,    0x2368, 0x2348, 0x2308, 0x2300},
    {Key::kI,               "i",         0x0C, Kind::kLetter,    0x1769, 0x1749, 0x1709, 0x1700},
    {Key::kJ,               "j",         0x0D, Kind::kLetter,    0x246A, 0x244A, 0x240A, 0x2400},
    {Key::kK,               "k",         0x0E, Kind::kLetter,    0x256B, 0x254B, 0x250B, 0x2500},
    {Key::kL,               "l",         0x0F, Kind::kLetter,    0x266C, 0x264C, 0x260C, 0x2600},
    {Key::kM,               "m",         0x10, Kind::kLetter,    0x326D, 0x324D, 0x320D, 0x3200},
    {Key::kN,               "n",         0x11, Kind::kLetter,    0x316E, 0x314E, 0x310E, 0x3100},
    {Key::kO,               "o",         0x12, Kind::kLetter,    0x186F, 0x184F, 0x180F, 0x1800},
    {Key::kP,               "p",         0x13, Kind::kLetter,    0x1970, 0x1950, 0x1910, 0x1900},
    {Key::kQ,               "q",         0x14, Kind::kLetter,    0x1071, 0x1051, 0x1011, 0x1000},
    {Key::kR,               "r",         0x15, Kind::kLetter,    0x1372, 0x1352, 0x1312, 0x1300},
    {Key::kS,               "s",         0x16, Kind::kLetter,    0x1F73, 0x1F53, 0x1F13, 0x1F00},
    {Key::kT,               "t",         0x17, Kind::kLetter,    0x1474, 0x1454, 0x1414, 0x1400},
    {Key::kU,               "u",         0x18, Kind::kLetter,    0x1675, 0x1655, 0x1615, 0x1600},
    {Key::kV,               "v",         0x19, Kind::kLetter,    0x2F76, 0x2F56, 0x2F16, 0x2F00},
    {Key::kW,               "w",         0x1A, Kind::kLetter,    0x1177, 0x1157, 0x1117, 0x1100},
    {Key::kX,               "x",         0x1B, Kind::kLetter,    0x2D78, 0x2D58, 0x2D18, 0x2D00},
    {Key::kY,               "y",         0x1C, Kind::kLetter,    0x1579, 0x1559, 0x1519, 0x1500},
    {Key::kZ,               "z",         0x1D, Kind::kLetter,    0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    {Key::kDigit0,          "0",         0x27, Kind::kMain,      0x0B30, 0x0B29, kNone,  0x8100},
    {Key::kDigit1,          "1",         0x1E, Kind::kMain,      0x0231, 0x0221, kNone,  0x7800},
    {Key::kDigit2,          "2",         0x1F, Kind::kMain,      0x0332, 0x0340, 0x0300, 0x7900},
    {Key::kDigit3,          "3",         0x20, Kind::kMain,      0x0433, 0x0423, kNone,  0x7A00},
    {Key::kDigit4,          "4",         0x21, Kind::kMain,      0x0534, 0x0524, kNone,  0x7B00},
    {Key::kDigit5,          "5",         0x22, Kind::kMain,      0x0635, 0x0625, kNone,  0x7C00},
    {Key::kDigit6,          "6",         0x23, Kind::kMain,      0x0736, 0x075E, 0x071E, 0x7D00},
    {Key::kDigit7,          "7",         0x24, Kind::kMain,      0x0837, 0x0826, kNone,  0x7E00},
    {Key::kDigit8,          "8",         0x25, Kind::kMain,      0x0938, 0x092A, kNone,  0x7F00},
    {Key::kDigit9,          "9",         0x26, Kind::kMain,      0x0A39, 0x0A28, kNone,  0x8000},
    {Key::kMinus,           "-",         0x2D, Kind::kMain,      0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {Key::kEquals,          "=",         0x2E, Kind::kMain,      0x0D3D, 0x0D2B, kNone,  0x8300},
    {Key::kLeftBracket,     "[",         0x2F, Kind::kMain,      0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {Key::kRightBracket,    "]",         0x30, Kind::kMain,      0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {Key::kSemicolon,       ";",         0x33, Kind::kMain,      0x273B, 0x273A, kNone,  0x2700},
    {Key::kApostrophe,      "'",         0x34, Kind::kMain,      0x2827, 0x2822, kNone,  0x2800},
    {Key::kGrave,           "`",         0x35, Kind::kMain,      0x2960, 0x297E, kNone,  0x2900},
    {Key::kBackslash,       "\\",        0x31, Kind::kMain,      0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {Key::kComma,           ",",         0x36, Kind::kMain,      0x332C, 0x333C, kNone,  0x3300},
    {Key::kPeriod,          ".",         0x37, Kind::kMain,      0x342E, 0x343E, kNone,  0x3400},
    {Key::kSlash,           "/",         0x38, Kind::kMain,      0x352F, 0x353F, kNone,  0x3500},
    {Key::kSpace,           "Space",     0x2C, Kind::kMain,      0x3920, 0x3920, 0x3920, 0x3920},
    {Key::kEnter,           "Enter",     0x28, Kind::kMain,      0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {Key::kBackspace,       "Backspace", 0x2A, Kind::kMain,      0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {Key::kTab,             "Tab",       0x2B, Kind::kMain,      0x0F09, 0x0F00, 0x9400, 0xA500},
    {Key::kEsc,             "Esc",       0x29, Kind::kMain,      0x011B, 0x011B, 0x011B, 0x0100},
    {Key::kF1,              "F1",        0x3A, Kind::kFunction,  0x3B00, 0x5400, 0x5E00, 0x6800},
    {Key::kF2,              "F2",        0x3B, Kind::kFunction,  0x3C00, 0x5500, 0x5F00, 0x6900},
    {Key::kF3,              "F3",        0x3C, Kind::kFunction,  0x3D00, 0x5600, 0x6000, 0x6A00},
    {Key::kF4,              "F4",        0x3D, Kind::kFunction,  0x3E00, 0x5700, 0x6100, 0x6B00},
    {Key::kF5,              "F5",        0x3E, Kind::kFunction,  0x3F00, 0x5800, 0x6200, 0x6C00},
    {Key::kF6,              "F6",        0x3F, Kind::kFunction,  0x4000, 0x5900, 0x6300, 0x6D00},
    {Key::kF7,              "F7",        0x40, Kind::kFunction,  0x4100, 0x5A00, 0x6400, 0x6E00},
    {Key::kF8,              "F8",        0x41, Kind::kFunction,  0x4200, 0x5B00, 0x6500, 0x6F00},
    {Key::kF9,              "F9",        0x42, Kind::kFunction,  0x4300, 0x5C00, 0x6600, 0x7000},
    {Key::kF10,             "F10",       0x43, Kind::kFunction,  0x4400, 0x5D00, 0x6700, 0x7100},
    {Key::kF11,             "F11",       0x44, Kind::kFunction,  0x8500, 0x8700, 0x8900, 0x8B00},
    {Key::kF12,             "F12",       0x45, Kind::kFunction,  0x8600, 0x8800, 0x8A00, 0x8C00},
    {Key::kInsert,          "Insert",    0x49, Kind::kGrey,      0x52E0, 0x52E0, 0x92E0, 0xA200},
    {Key::kDelete,          "Delete",    0x4C, Kind::kGrey,      0x53E0, 0x53E0, 0x93E0, 0xA300},
    {Key::kHome,            "Home",      0x4A, Kind::kGrey,      0x47E0, 0x47E0, 0x77E0, 0x9700},
    {Key::kEnd,             "End",       0x4D, Kind::kGrey,      0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {Key::kPageUp,          "PgUp",      0x4B, Kind::kGrey,      0x49E0, 0x49E0, 0x84E0, 0x9900},
    {Key::kPageDown,        "PgDn",      0x4E, Kind::kGrey,      0x51E0, 0x51E0, 0x76E0, 0xA100},
    {Key::kUp,              "Up",        0x52, Kind::kGrey,      0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {Key::kDown,            "Down",      0x51, Kind::kGrey,      0x50E0, 0x50E0, 0x91E0, 0xA000},
    {Key::kLeft,            "Left",      0x50, Kind::kGrey,      0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {Key::kRight,           "Right",     0x4F, Kind::kGrey,      0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {Key::kKp0,             "KP0",       0x62, Kind::kNumPad,    0x5200, 0x5230, 0x9200, kNone},
    {Key::kKp1,             "KP1",       0x59, Kind::kNumPad,    0x4F00, 0x4F31, 0x7500, kNone},
    {Key::kKp2,             "KP2",       0x5A, Kind::kNumPad,    0x5000, 0x5032, 0x9100, kNone},
    {Key::kKp3,             "KP3",       0x5B, Kind::kNumPad,    0x5100, 0x5133, 0x7600, kNone},
    {Key::kKp4,             "KP4",       0x5C, Kind::kNumPad,    0x4B00, 0x4B34, 0x7300, kNone},
    {Key::kKp5,             "KP5",       0x5D, Kind::kNumPad,    0x4C00, 0x4C35, 0x8F00, kNone},
    {Key::kKp6,             "KP6",       0x5E, Kind::kNumPad,    0x4D00, 0x4D36, 0x7400, kNone},
    {Key::kKp7,             "KP7",       0x5F, Kind::kNumPad,    0x4700, 0x4737, 0x7700, kNone},
    {Key::kKp8,             "KP8",       0x60, Kind::kNumPad,    0x4800, 0x4838, 0x8D00, kNone},
    {Key::kKp9,             "KP9",       0x61, Kind::kNumPad,    0x4900, 0x4939, 0x8400, kNone},
    {Key::kKpPeriod,        "KP.",       0x63, Kind::kNumPad,    0x5300, 0x532E, 0x9300, kNone},
    {Key::kKpSlash,         "KP/",       0x54, Kind::kKeypad,    0xE02F, 0xE02F, 0x9500, 0xA400},
    {Key::kKpStar,          "KP*",       0x55, Kind::kKeypad,    0x372A, 0x372A, 0x9600, 0x3700},
    {Key::kKpMinus,         "KP-",       0x56, Kind::kKeypad,    0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {Key::kKpPlus,          "KP+",       0x57, Kind::kKeypad,    0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {Key::kKpEnter,         "KPEnter",   0x58, Kind::kKeypad,    0xE00D, 0xE00D, 0xE00A, 0xA600},
    {Key::kNonUsBackslash,  "NonUsBackslash", 0x64, Kind::kIso,       0x565C, 0x567C, kNone,  kNone},
}};
// clang-format on

// Rows are in the order of the enum, so a key's row is found by its value.
constexpr bool rows_follow_enum() {
    // Runs at compile time. Swapping two rows fails it, and so does leaving one out: the rows
    // behind the gap move up, and the slot left at the end is zero-filled, so its key no longer
    // equals its index.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (static_cast<std::size_t>(kRows[i].key) != i) return false;
    }
    return true;
}
// row_of() indexes the table by enum value without looking at the key, so rows out of order would
// quietly type the wrong keys. A new Key needs its row at the matching place.
static_assert(rows_follow_enum());

// On ISO keyboards the key in the US backslash position may report the "non-US #" usage.
constexpr int kHidNonUsHash = 0x32;

// Takes constant time and checks no bounds: the key must be one of the kKeyCount enumerators.
constexpr const Row& row_of(Key key) {
    return kRows[static_cast<std::size_t>(key)];
}

std::optional<pc::KeyPair> to_bios_key(int cell) {
    // Has to come before the split, which would turn -1 into the pair FF:FF.
    if (cell == kNone) return std::nullopt;
    // The high byte is the scan code and the low byte the character: 0x9400 (Ctrl+Tab) becomes
    // 94:00.
    return pc::KeyPair{static_cast<std::uint8_t>(cell >> 8),
                       static_cast<std::uint8_t>(cell & 0xFF)};
}

}  // namespace

// Picks one column by precedence, Alt over Ctrl over Shift, and lets the locks act only when
// neither Alt nor Ctrl is down. Ctrl+Shift+F1 therefore gives the Ctrl cell, 5E:00. nullopt means
// that the key press stores nothing.
std::optional<pc::KeyPair> bios_key(Key key, Modifiers mods, Locks locks) {
    const Row& row = row_of(key);
    if (mods.alt) {
        // Ctrl+Alt+Del (either Delete) resets the machine instead of storing a key.
        if (mods.ctrl && (key == Key::kDelete || key == Key::kKpPeriod)) return std::nullopt;
        // Empty for the keypad digits and the keypad period. A caller that wants Alt+keypad entry
        // has to catch the digits before it gets here, as the script parser does with
        // keypad_digit().
        return to_bios_key(row.alt);
    }
    if (mods.ctrl) return to_bios_key(row.ctrl);
    bool use_shift = mods.shift;
    // Flips rather than sets, so CapsLock and Shift cancel out: with CapsLock on, the A key gives
    // 1E:41, and with Shift as well it gives 1E:61 again. Digits and punctuation are not letters
    // and stay as they are.
    if (row.kind == Kind::kLetter && locks.caps_lock) use_shift = !use_shift;
    // The same flip for the keypad: KP7 gives 47:37 with NumLock on and 47:00 when Shift is added.
    // A row has one kind, so at most one of the two flips applies.
    if (row.kind == Kind::kNumPad && locks.num_lock) use_shift = !use_shift;
    return to_bios_key(use_shift ? row.shift : row.plain);
}

// Adds one decimal digit to the entry. The caller presses the digits in order and then calls
// release_alt() once for the whole run.
void AltKeypadEntry::press_digit(int digit) {
    assert(digit >= 0 && digit <= 9);
    // Keeps the number modulo 256 after every digit, so an entry may have any length: 3, 0, 0 goes
    // 3, 30, 300 and ends as 44.
    value_ = static_cast<std::uint8_t>(value_ * 10 + digit);
    // Kept apart from the value, so that an entry of zeros still counts as a run that must be
    // ended.
    active_ = true;
}

// Ends the entry and returns the character it typed, if any.
std::optional<pc::KeyPair> AltKeypadEntry::release_alt() {
    const std::uint8_t value = value_;
    // Reset before the test for zero, so the next entry starts afresh even when this one types
    // nothing.
    value_ = 0;
    active_ = false;
    // Reached by an entry of 0 and also by one that wraps to it, such as 256: neither stores a
    // key.
    if (value == 0) return std::nullopt;
    // Scan code 0 marks a character that came from a number and not from a key: Alt with 6 and 5
    // gives 00:41.
    return pc::KeyPair{0x00, value};
}

// Tells whether the key, pressed alone, types a printable character that key_for_char() traces
// back to the same key. It holds for A and Space, but not for F1 or Backspace, whose low bytes are
// not printable.
bool types_own_character(Key key) {
    // Needs its own case, since key_for_char() passes over kIso rows and gives kBackslash for the
    // same character.
    if (key == Key::kNonUsBackslash) return true;
    const std::optional<pc::KeyPair> plain = bios_key(key, {}, {});
    if (!plain) return false;
    const std::optional<std::pair<Key, bool>> typed_by =
        key_for_char(static_cast<char>(plain->chr));
    // A keypad key such as KP/ fails here: its character '/' leads to kSlash. The last test asks
    // that the character needs no Shift.
    return typed_by && typed_by->first == key && !typed_by->second;
}

std::uint8_t scan_code(Key key) {
    // The high byte of the plain cell, such as 1Ch for Enter. For KP/ and KPEnter the table has
    // E0h there, so this does not tell those two apart.
    return static_cast<std::uint8_t>(row_of(key).plain >> 8);
}

std::optional<int> keypad_digit(Key key) {
    const Row& row = row_of(key);
    if (row.kind != Kind::kNumPad) return std::nullopt;
    // The NumLock-on column types the digit.
    const int chr = row.shift & 0xFF;
    // KP. is a kNumPad row too, but its character 2Eh lies below '0' and is refused. KP7 has 37h
    // and gives 7.
    if (chr < '0' || chr > '9') return std::nullopt;
    return chr - '0';
}

// Tries the exact spelling in all rows first and only then ignores case, so "PgUp" and "pgup" both
// find kPageUp.
std::optional<Key> key_from_name(std::string_view name) {
    for (const Row& row : kRows) {
        if (row.name == name) return row.key;
    }
    // One-character names must match exactly: "a" is a key, while "A" is not found, which lets the
    // script parser explain how capitals are typed.
    if (name.size() > 1) {
        for (const Row& row : kRows) {
            if (equal_ignoring_case(row.name, name)) return row.key;
        }
    }
    return std::nullopt;
}

// The view points at a string literal in the table, so it stays valid for the life of the program.
std::string_view key_name(Key key) {
    return row_of(key).name;
}

std::optional<std::pair<Key, bool>> key_for_char(char c) {
    // Keeps control codes out: 0Dh stands in the Enter row, but it is not a character to look up
    // here. Bytes above 7Eh are refused whether char is signed or not.
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    const auto types_c = [c](int cell) { return cell != kNone && (cell & 0xFF) == c; };
    for (const Row& row : kRows) {
        // Only the main block counts, so '/' means kSlash and not KP/, and a backslash means
        // kBackslash and not the extra ISO key.
        if (row.kind != Kind::kLetter && row.kind != Kind::kMain) continue;
        // Plain is tried before Shift, so Space, which has the same cell in both columns, comes
        // back as needing no Shift. '+' is found in the Shift column of kEquals and returns true.
        if (types_c(row.plain)) return std::pair{row.key, false};
        if (types_c(row.shift)) return std::pair{row.key, true};
    }
    return std::nullopt;
}

int hid_usage(Key key) {
    return row_of(key).hid_usage;
}

std::optional<Key> key_from_hid_usage(int usage) {
    // No row has this usage, so the table search would miss it. The way back is not symmetric:
    // hid_usage(kBackslash) gives 0x31.
    if (usage == kHidNonUsHash) return Key::kBackslash;
    for (const Row& row : kRows) {
        if (row.hid_usage == usage) return row.key;
    }
    // A usage without a row ends here, so the caller must be ready for keys the table does not
    // know.
    return std::nullopt;
}

std::optional<pc::KeyPair> pair_for_char(char c) {
    const std::optional<std::pair<Key, bool>> key = key_for_char(c);
    if (!key) return std::nullopt;
    // Uses fresh Locks, not the caller's, so a NumLock toggle in a script does not change what
    // quoted text types. 'A' resolves to kA with Shift and gives 1E:41.
    return bios_key(key->first, Modifiers{.shift = key->second}, Locks{});
}

}  // namespace host
