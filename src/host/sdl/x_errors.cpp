#include "host/sdl/x_errors.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace host::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

XErrorHandler g_previous = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    // A request for a window that is gone (a wake-up sent to it, an input mask set on it while
    // it was destroyed from outside) has nothing left to do.
    if (error->error_code == BadWindow) return 0;
    return g_previous ? g_previous(display, error) : 0;
}

}  // namespace
#endif

void ignore_x_errors_of_gone_windows(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    static bool installed = false;
    if (installed) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // From the libX11 that SDL's X11 driver has loaded (the program links none).
    void* library = SDL_LoadObject("libX11.so.6");
    if (!library) return;
    const auto set_handler = reinterpret_cast<decltype(&XSetErrorHandler)>(
        SDL_LoadFunction(library, "XSetErrorHandler"));
    if (!set_handler) return;
    g_previous = set_handler(on_x_error);
    installed = true;
#else
    (void)window;
#endif
}

}  // namespace host::sdl
