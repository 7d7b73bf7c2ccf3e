// PNG pictures dropped on the window: kept as they come, and put into the editor when it next
// waits for a key (as the whole message, or at the cursor when Shift was held).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace host::sdl {

class DroppedPictures {
  public:
    // Notes a file dropped on the window (SDL_DROPFILE), and whether Shift is held now.
    void take(const SDL_DropEvent& drop);
    bool empty() const { return dropped_.empty(); }
    // Puts every picture dropped so far into the editor, in order. Returns what the title
    // should say about the last one: where it went, or why it could not go in.
    std::string put_in(pc::Pc& pc, std::uint16_t data_segment);

  private:
    struct Dropped {
        std::string path;
        bool at_cursor = false;
    };
    std::vector<Dropped> dropped_;
};

}  // namespace host::sdl
