// Key scripts: the text that drives the headless host, parsed into the BIOS pairs it types.
//
// Tokens are separated by white space; '#' starts a comment to the end of the line (outside
// quoted text). A token is one of:
//   F1 Esc Enter PgUp KP7 KPEnter a 1 ...  a key (names as in keyboard_map.h)
//   Shift+Tab Ctrl+h Alt+F1 Ctrl+Shift+F1  a key with modifiers
//   Alt+KP6 Alt+KP5                        a run of Alt+keypad digits is one Alt+keypad entry
//   NumLock                                toggles NumLock for the keys after it (off at first)
//   "text"                                 typed as on a US keyboard; \" and \\ inside; a letter
//                                          with a mark as its base letter (with a warning)
//   Ctrl+z Ctrl+Shift+z Ctrl+y             the host's undo and redo, after the editor drops them
//   0x1C:0x0D                              exactly that pair
//   @2.5                                   the keys after it are due at 2.5 s on the PC's clock
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/keys/host_key.h"
#include "host/keys/keyboard_map.h"
#include "io/result.h"
#include "pc/clock.h"

namespace host {

// The largest key script: any longer is refused. It bounds the script's lines and keys (16 Mi).
inline constexpr std::size_t kMaxKeyScriptBytes = std::size_t{16} << 20;

// A key is 8 bytes, so that the largest script's keys stay small; the times, which apply to runs
// of keys, are kept apart.
struct ScriptKey {
    pc::KeyPair key;
    HostCommand command = HostCommand::kNone;  // what the host does once the editor took it
    std::uint32_t line = 0;                    // script line of the token that gave the key
};
static_assert(sizeof(ScriptKey) == 8);

// From key `first_key` on, the keys are due at `at` on the PC's clock (until the next mark).
struct KeyTime {
    std::size_t first_key = 0;
    pc::ClockTime at;
};

struct KeyScript {
    std::vector<ScriptKey> keys;
    std::vector<KeyTime> times;  // in order of first_key; the keys before the first are untimed
    // "line 3: ..." for each quoted text that had letters the fonts lack: what was typed instead.
    std::vector<std::string> warnings;

    // When key `index` is due; nullopt: typed when the program next waits for a key.
    std::optional<pc::ClockTime> time_of(std::size_t index) const;
};

struct ScriptError {
    std::size_t line = 0;
    std::string token;
    std::string message;  // complete, e.g. "line 2: unknown key 'F13'"
};

// Parses a whole script; on bad input returns the first error. A UTF-8 byte-order mark at the
// start is skipped; a script over kMaxKeyScriptBytes or holding a NUL byte is no text to parse.
std::variant<KeyScript, ScriptError> parse_key_script(std::string_view text);

// Reads and parses the key script at `path` ("-" for standard input). A failure names the
// script and, for a bad token, its line and the token.
io::Result<KeyScript> load_key_script(const std::string& path);

}  // namespace host
