#include "host/sdl/window_manager.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace host::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The Xlib calls needed, from the libX11 that SDL's X11 driver has loaded already (the
// program does not link libX11 itself).
struct Xlib {
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XGetWindowProperty) get_window_property = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XSetErrorHandler) set_error_handler = nullptr;
    decltype(&XSync) sync = nullptr;
};

const Xlib* xlib() {
    static const Xlib loaded = [] {
        Xlib x;
        if (void* library = SDL_LoadObject("libX11.so.6")) {
            x.intern_atom =
                reinterpret_cast<decltype(x.intern_atom)>(SDL_LoadFunction(library, "XInternAtom"));
            x.get_window_property = reinterpret_cast<decltype(x.get_window_property)>(
                SDL_LoadFunction(library, "XGetWindowProperty"));
            x.free = reinterpret_cast<decltype(x.free)>(SDL_LoadFunction(library, "XFree"));
            x.set_error_handler = reinterpret_cast<decltype(x.set_error_handler)>(
                SDL_LoadFunction(library, "XSetErrorHandler"));
            x.sync = reinterpret_cast<decltype(x.sync)>(SDL_LoadFunction(library, "XSync"));
        }
        return x;
    }();
    const bool complete = loaded.intern_atom && loaded.get_window_property && loaded.free &&
                          loaded.set_error_handler && loaded.sync;
    return complete ? &loaded : nullptr;
}

bool x_error_seen = false;
int note_x_error(Display*, XErrorEvent*) {
    x_error_seen = true;
    return 0;
}

// The window named by `owner`'s _NET_SUPPORTING_WM_CHECK property, or 0 (also when `owner` is
// gone: the X error that brings is caught here rather than ending the program).
Window supporting_wm_check(Display* display, Window owner, Atom check) {
    const Xlib& x = *xlib();
    x.sync(display, False);
    x_error_seen = false;
    const auto previous = x.set_error_handler(note_x_error);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (x.get_window_property(display, owner, check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                              &left, &data) == Success &&
        type == XA_WINDOW && format == 32 && items == 1 && data) {
        found = *reinterpret_cast<Window*>(data);
    }
    if (data) x.free(data);
    x.sync(display, False);
    x.set_error_handler(previous);
    return x_error_seen ? 0 : found;
}

}  // namespace
#endif

bool has_window_manager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    if (!xlib()) return true;  // cannot tell: leave full screen to SDL
    Display* display = info.info.x11.display;
    const Atom check = xlib()->intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;  // no window manager ever ran on this display
    // The root names a window that names itself: a window manager that has since ended leaves
    // the root's property behind, but its window is gone.
    const Window root = DefaultRootWindow(display);
    const Window wm = supporting_wm_check(display, root, check);
    return wm != 0 && supporting_wm_check(display, wm, check) == wm;
#else
    (void)window;
    return true;
#endif
}

}  // namespace host::sdl
