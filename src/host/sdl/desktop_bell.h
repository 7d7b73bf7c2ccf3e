// The desktop's own bell, for a bell with no audio device to sound it.
#pragma once

#include <SDL.h>

namespace host::sdl {

// Rings the X server's bell for `window`; elsewhere flashes the window briefly.
void ring_desktop_bell(SDL_Window* window);

}  // namespace host::sdl
