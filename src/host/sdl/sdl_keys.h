// SDL keyboard events to the keyboard BIOS pairs of a US enhanced keyboard, through the key table
// of host/keyboard_map.h: a key by its physical position (SDL scan codes are USB HID usages), a
// printable character by the text the user's layout typed, with the scan code of the physical
// key, and Alt+keypad character entry.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/keys/keyboard_map.h"

namespace host::sdl {

// SDL's modifier state as the key table's.
Modifiers modifiers_of(Uint16 mod);

class SdlKeyTranslator {
  public:
    // Takes one event; the pairs it completes are appended to `keys`.
    void feed(const SDL_Event& event, std::vector<pc::KeyPair>& keys);
    // After a batch of events: settles a keystroke that is still waiting for its text.
    void flush(std::vector<pc::KeyPair>& keys);
    // What the last text typed as base letters or skipped ("é typed as e"), once; "" for none.
    std::string take_note() { return std::exchange(note_, {}); }

  private:
    // A typing key waits for its text, which SDL sends right after the key.
    struct Pending {
        Key key;
        Modifiers mods;
        Locks locks;
        bool right_alt = false;  // held with the right Alt only: AltGr on many layouts
    };

    void key_down(const SDL_KeyboardEvent& event, std::vector<pc::KeyPair>& keys);
    void text(const char* utf8, std::vector<pc::KeyPair>& keys);

    std::optional<Pending> pending_;
    AltKeypadEntry alt_entry_;
    std::string note_;
};

}  // namespace host::sdl
