// The desktop host: the editor in an SDL2 window with the real keyboard and real audio.
#pragma once

#include "host/options.h"

namespace host::sdl {

// Runs the editor in a window until the program exits or the window is closed. Returns the
// process exit status.
int run_desktop(const Options& options);

}  // namespace host::sdl
