// The desktop host as a module of its own: quelm loads it, and with it SDL, only when it opens
// a window, so that a headless run starts without them.
#include "host/sdl/desktop_host.h"

extern "C" int quelm_run_desktop(const host::Options* options) {
    return host::desktop::run_desktop(*options);
}
