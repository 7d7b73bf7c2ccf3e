// The desktop host as a module of its own: quelm loads it, and with it SDL, only when it opens
// a window or plays headless (--play), so that a plain headless run starts without them.
#include "host/sdl/desktop_host.h"
#include "host/sdl/device_list.h"
#include "host/sdl/headless_play.h"
#include "host/sdl/level_check.h"

#ifdef _WIN32
#define QUELM_MODULE_ENTRY extern "C" __declspec(dllexport)  // and nothing else of the DLL
#else
#define QUELM_MODULE_ENTRY extern "C"
#endif

QUELM_MODULE_ENTRY int quelm_run_desktop(const host::Options* options) {
    return host::sdl::run_desktop(*options);
}

QUELM_MODULE_ENTRY int quelm_run_headless_play(const host::Options* options) {
    return host::sdl::run_headless_play(*options);
}

QUELM_MODULE_ENTRY int quelm_list_devices(const host::Options*) {
    return host::sdl::list_devices();
}

QUELM_MODULE_ENTRY int quelm_check_level(const host::Options* options) {
    return host::sdl::check_level(*options);
}
