// SDL keyboard events to the keyboard BIOS pairs of a US enhanced keyboard, through the key table
// of host/keyboard_map.h: a key by its physical position (SDL scan codes are USB HID usages), a
// printable character by the text the user's layout typed, with the scan code of the physical
// key, and Alt+keypad character entry.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "host/keys/keyboard_map.h"

namespace host::desktop {

class SdlKeyTranslator {
  public:
    // Takes one event; the pairs it completes are appended to `keys`.
    void feed(const SDL_Event& event, std::vector<pc::KeyPair>& keys);
    // After a batch of events: settles a keystroke that is still waiting for its text.
    void flush(std::vector<pc::KeyPair>& keys);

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
};

}  // namespace host::desktop
