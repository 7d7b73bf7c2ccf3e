// The desktop host as a module of its own: quelm loads it, and with it SDL, only when it opens
// a window or plays headless (--play), so that a plain headless run starts without them.
#include "host/sdl/desktop_host.h"
#include "host/sdl/device_list.h"
#include "host/sdl/headless_play.h"
#include "host/sdl/level_check.h"

extern "C" int quelm_run_desktop(const host::Options* options) {
    return host::sdl::run_desktop(*options);
}

extern "C" int quelm_run_headless_play(const host::Options* options) {
    return host::sdl::run_headless_play(*options);
}

extern "C" int quelm_list_devices(const host::Options*) {
    return host::sdl::list_devices();
}

extern "C" int quelm_check_level(const host::Options* options) {
    return host::sdl::check_level(*options);
}
