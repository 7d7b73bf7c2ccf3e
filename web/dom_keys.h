// Browser keyboard events to the keyboard BIOS pairs of a US enhanced keyboard, through the key
// table of host/keyboard_map.h, as the desktop host does with SDL's: a key by its physical
// position (KeyboardEvent.code), a printable character by what the user's layout typed
// (KeyboardEvent.key) with the scan code of the physical key, and Alt+keypad character entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/keys/keyboard_map.h"

namespace web {

// The key at the position that KeyboardEvent.code names, nullopt for modifiers, lock keys and
// keys a US 101/102-key keyboard lacks.
std::optional<host::Key> key_from_dom_code(std::string_view code);

// The key of an event: by its position, or, when it has none (an empty code), by what it typed.
std::optional<host::Key> key_of_event(std::string_view code, std::string_view key);

struct DomKeyEvent {
    std::string_view code;  // KeyboardEvent.code
    std::string_view key;   // KeyboardEvent.key: the character typed, or the key's name
    host::Modifiers mods;
    host::Locks locks;
    bool alt_graph = false;  // the layout's AltGr is held (it may report Ctrl and Alt as well)
    bool repeat = false;
};

class DomKeyTranslator {
  public:
    // A key went down: the pair it stores, if any.
    std::optional<pc::KeyPair> key_down(const DomKeyEvent& event);
    // A key that typed a character no font has (é on a French layout): its base letters on the
    // key's own scan code, with the note's words in `note`; nothing for other keys.
    std::vector<pc::KeyPair> base_letter_keys(const DomKeyEvent& event, std::string& note) const;
    // A key went up; `alt_held` says whether an Alt is still down. Ends Alt+keypad entry.
    std::optional<pc::KeyPair> key_up(std::string_view code, bool alt_held);

  private:
    host::AltKeypadEntry alt_entry_;
};

}  // namespace web
