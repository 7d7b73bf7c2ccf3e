// quelm --headless --play: the headless editor with SDL's audio output and no window.
#pragma once

#include "host/options.h"

namespace host::sdl {

// Runs the headless host (headless/headless_host.h) playing through SDL's default output.
int run_headless_play(const Options& options);

}  // namespace host::sdl
