// The desktop host as a module of its own: quelm loads it, and with it SDL, only when it opens
// a window or plays headless (--play), so that a plain headless run starts without them.
#include "host/sdl/desktop_host.h"
#include "host/sdl/headless_play.h"

extern "C" int quelm_run_desktop(const host::Options* options) {
    return host::sdl::run_desktop(*options);
}

extern "C" int quelm_run_headless_play(const host::Options* options) {
    return host::sdl::run_headless_play(*options);
}
