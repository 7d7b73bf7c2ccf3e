// The display going away (the X server ends or its connection breaks) is an end the program
// can see: Xlib reports it to an I/O error handler, after which the connection is unusable and
// the process must end. The handler runs the host's last words, then ends the process.
#pragma once

#include <functional>

namespace host::sdl {

// Call after SDL's video is up. `last_words` keeps what must not be lost; it must not call SDL.
// Does nothing when the display is not an X display.
void on_display_lost(std::function<void()> last_words);

}  // namespace host::sdl
