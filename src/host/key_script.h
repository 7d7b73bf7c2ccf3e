// Key scripts: the text that drives the headless host, parsed into the BIOS pairs it types.
//
// Tokens are separated by white space; '#' starts a comment to the end of the line (outside
// quoted text). A token is one of:
//   F1 Esc Enter PgUp KP7 KPEnter a 1 ...  a key (names as in keyboard_map.h)
//   Shift+Tab Ctrl+h Alt+F1 Ctrl+Shift+F1  a key with modifiers
//   Alt+KP6 Alt+KP5                        a run of Alt+keypad digits is one Alt+keypad entry
//   NumLock                                toggles NumLock for the keys after it (off at first)
//   "text"                                 typed as on a US keyboard; \" and \\ inside
//   0x1C:0x0D                              exactly that pair
//   @2.5                                   the keys after it are due at 2.5 s on the PC's clock
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/keyboard_map.h"

namespace host {

struct ScriptKey {
    pc::KeyPair key;
    std::optional<double> at_s;  // nullopt: typed when the program next waits for a key
    int line = 0;                // script line of the token that gave the key
};

struct KeyScript {
    std::vector<ScriptKey> keys;
};

struct ScriptError {
    int line = 0;
    std::string token;
    std::string message;  // complete, e.g. "line 2: unknown key 'F13'"
};

// Parses a whole script; on bad input returns the first error.
std::variant<KeyScript, ScriptError> parse_key_script(std::string_view text);

}  // namespace host
