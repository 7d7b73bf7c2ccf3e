#include "host/sdl/desktop_bell.h"

#include <SDL_syswm.h>

namespace host::sdl {
#ifndef _WIN32
namespace {

// Xlib is loaded the way SDL's own X11 video driver loads it, so quelm links no X library.
using XBellFunction = int (*)(void* display, int percent);
using XFlushFunction = int (*)(void* display);

struct Xlib {
    XBellFunction bell = nullptr;
    XFlushFunction flush = nullptr;
};

const Xlib& xlib() {
    static const Xlib loaded = [] {
        Xlib functions;
        if (void* library = SDL_LoadObject("libX11.so.6")) {
            functions.bell = reinterpret_cast<XBellFunction>(SDL_LoadFunction(library, "XBell"));
            functions.flush = reinterpret_cast<XFlushFunction>(SDL_LoadFunction(library, "XFlush"));
        }
        return functions;
    }();
    return loaded;
}

}  // namespace
#endif

void ring_desktop_bell(SDL_Window* window) {
#ifdef _WIN32
    MessageBeep(MB_OK);  // the desktop's own sound for it
#else
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        xlib().bell && xlib().flush) {
        xlib().bell(info.info.x11.display, 0);  // 0: the desktop's own bell volume
        xlib().flush(info.info.x11.display);
        return;
    }
#endif
    if (window) SDL_FlashWindow(window, SDL_FLASH_BRIEFLY);
}

}  // namespace host::sdl
