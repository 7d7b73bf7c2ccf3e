#include "host/sdl/display_loss.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>

namespace host::sdl {
namespace {

constexpr int kExitDisplayLost = 1;

std::function<void()>* g_last_words = nullptr;

// Xlib's I/O error handler: it must not return (Xlib would end the process itself).
#ifndef _WIN32
int on_io_error(void* /*display*/) {
    std::cerr << "quelm: the connection to the display was lost\n";
    if (g_last_words) (*g_last_words)();
    std::fflush(nullptr);
    _exit(kExitDisplayLost);
}
#endif

}  // namespace

void on_display_lost(std::function<void()> last_words) {
#ifdef _WIN32
    // Windows' display does not go away under a program.
    (void)last_words, (void)g_last_words, (void)kExitDisplayLost;
#else
    // SDL loads Xlib at run time; look for the copy it loaded, without loading one.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    const auto set_handler = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    dlclose(xlib);  // SDL still holds it
    if (!set_handler) return;
    static std::function<void()> kept;
    kept = std::move(last_words);
    g_last_words = &kept;
    set_handler(on_io_error);
#endif
}

}  // namespace host::sdl
