// Whether a window manager looks after the window. Full screen is a request to the window
// manager; on an X display without one nobody grants it, and the window stays as it was.
#pragma once

#include <SDL.h>

namespace host::sdl {

// False only on an X11 display where no EWMH window manager runs (none has set a live
// _NET_SUPPORTING_WM_CHECK window on the root); true elsewhere (Wayland, other drivers).
bool has_window_manager(SDL_Window* window);

}  // namespace host::sdl
