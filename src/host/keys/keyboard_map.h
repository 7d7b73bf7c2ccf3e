// What each keystroke on a US enhanced keyboard puts into the keyboard BIOS buffer, as the
// (scan code, character code) pair that function 10h returns. Both hosts translate keys here:
// the desktop host from USB HID usages, the headless host from key-script names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "pc/key_pair.h"

namespace host {

// The physical keys of a US 101/102-key keyboard, apart from the shift and lock keys. The
// grey cursor/edit pad keys (Insert .. Right) are distinct from the keypad keys (Kp*).
// clang-format off
enum class Key : std::uint8_t {
    kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM, kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ,
    kDigit0, kDigit1, kDigit2, kDigit3, kDigit4, kDigit5, kDigit6, kDigit7, kDigit8, kDigit9,
    kMinus, kEquals, kLeftBracket, kRightBracket, kSemicolon, kApostrophe, kGrave, kBackslash,
    kComma, kPeriod, kSlash,
    kSpace, kEnter, kBackspace, kTab, kEsc,
    kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
    kInsert, kDelete, kHome, kEnd, kPageUp, kPageDown, kUp, kDown, kLeft, kRight,
    kKp0, kKp1, kKp2, kKp3, kKp4, kKp5, kKp6, kKp7, kKp8, kKp9,
    kKpPeriod, kKpSlash, kKpStar, kKpMinus, kKpPlus, kKpEnter,
    kNonUsBackslash,  // the extra key left of Z on 102-key keyboards
};
// clang-format on
inline constexpr int kKeyCount = static_cast<int>(Key::kNonUsBackslash) + 1;

// Left and right modifier keys count the same.
struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

struct Locks {
    bool num_lock = false;
    bool caps_lock = false;
};

// The pair the keyboard BIOS stores for one keystroke, or nullopt where it stores nothing
// (including Alt+keypad digits, which feed AltKeypadEntry instead, and Ctrl+Alt+Del, which
// resets the machine). Alt wins over Ctrl, Ctrl over Shift; CapsLock swaps plain and Shift
// for letters only; on the keypad Shift reverses NumLock.
std::optional<pc::KeyPair> bios_key(Key key, Modifiers mods, Locks locks);

// Character entry by typing a decimal code on the keypad while Alt is held.
class AltKeypadEntry {
  public:
    // A keypad digit (0..9) pressed with Alt held: value = value * 10 + digit, kept in a byte.
    void press_digit(int digit);
    // Alt released: scan code 0 with the accumulated value as character, or nothing when no
    // digit was typed or the value is 0 modulo 256. Starts a fresh entry either way.
    std::optional<pc::KeyPair> release_alt();
    // Whether a digit has been typed since Alt was last released.
    bool active() const { return active_; }

  private:
    std::uint8_t value_ = 0;
    bool active_ = false;
};

// Whether the key's character comes from the user's layout: the keys that type their own
// printable character on a US keyboard, and the extra key of 102-key keyboards.
bool types_own_character(Key key);
// The key's scan code (what it stores with no modifier held).
std::uint8_t scan_code(Key key);

// The digit of a keypad digit key (Kp0..Kp9), nullopt for every other key.
std::optional<int> keypad_digit(Key key);

// Key-script names: "F1", "Esc", "PgUp", "KP7", "KPEnter", "a" (letters in lower case), "1",
// and punctuation by its unshifted character ("-", "[", "/"). Names longer than one character
// match in any case; single letters only in lower case.
std::optional<Key> key_from_name(std::string_view name);
// The key's canonical script name.
std::string_view key_name(Key key);

// The key that types `c` (0x20..0x7E) on a US keyboard, and whether it needs Shift.
std::optional<std::pair<Key, bool>> key_for_char(char c);

// USB HID usage ID of the key on the keyboard page (SDL scan codes have the same numbers).
int hid_usage(Key key);
// The key with that usage; the ISO "non-US #" usage is the key in the backslash position.
std::optional<Key> key_from_hid_usage(int usage);

}  // namespace host
