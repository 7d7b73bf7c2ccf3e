// X errors that end no program: SDL wakes its event wait by sending an event to the window
// (from any thread that pushes an event: the audio thread, the sound server's hot-plug thread),
// and one that crosses the window's destruction fails with BadWindow, which Xlib's default
// handler turns into exit 1; so does a request for a window destroyed from outside. BadWindow
// is ignored; every other error goes to the handler before.
#pragma once

#include <SDL.h>

namespace host::sdl {

// Installs the handler on the window's X display (once); nothing elsewhere (Wayland, others).
void ignore_x_errors_of_gone_windows(SDL_Window* window);

}  // namespace host::sdl
