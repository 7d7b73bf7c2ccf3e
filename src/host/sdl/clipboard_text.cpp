#include "host/sdl/clipboard_text.h"

#if defined(_WIN32)

#include <SDL.h>

#include <string>

namespace host::sdl {

// Windows hands a large clipboard over whole: SDL's reading is the whole story there.
std::string clipboard_text(SDL_Window* /*window*/) {
    std::string text;
    if (char* got = SDL_GetClipboardText()) {
        text = got;
        SDL_free(got);
    }
    if (text.size() > kMaxClipboardBytes) text.resize(kMaxClipboardBytes);
    return text;
}

}  // namespace host::sdl

#else

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <type_traits>

namespace host::sdl {

namespace {

using ClipboardClock = std::chrono::steady_clock;

// How long the owner may take to answer, and to hand over each part after the last.
constexpr auto kClipboardAnswerTimeout = std::chrono::seconds(2);

// The Xlib functions the reading needs, loaded from the system's libX11 (as SDL loads it),
// so that the window links no X library of its own.
struct ClipboardXlib {
    decltype(&XOpenDisplay) open_display = nullptr;
    decltype(&XCloseDisplay) close_display = nullptr;
    decltype(&XDefaultRootWindow) root_window = nullptr;
    decltype(&XCreateSimpleWindow) create_window = nullptr;
    decltype(&XDestroyWindow) destroy_window = nullptr;
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XGetSelectionOwner) selection_owner = nullptr;
    decltype(&XConvertSelection) convert_selection = nullptr;
    decltype(&XSelectInput) select_input = nullptr;
    decltype(&XGetWindowProperty) get_property = nullptr;
    decltype(&XDeleteProperty) delete_property = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XPending) pending = nullptr;
    decltype(&XNextEvent) next_event = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XConnectionNumber) connection_number = nullptr;
    bool ok = false;
};

const ClipboardXlib& clipboard_xlib() {
    static const ClipboardXlib loaded = [] {
        ClipboardXlib x;
        void* library = SDL_LoadObject("libX11.so.6");
        if (!library) return x;
        const auto load = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)> >(
                SDL_LoadFunction(library, name));
            return function != nullptr;
        };
        x.ok = load(x.open_display, "XOpenDisplay") && load(x.close_display, "XCloseDisplay") &&
               load(x.root_window, "XDefaultRootWindow") &&
               load(x.create_window, "XCreateSimpleWindow") &&
               load(x.destroy_window, "XDestroyWindow") && load(x.intern_atom, "XInternAtom") &&
               load(x.selection_owner, "XGetSelectionOwner") &&
               load(x.convert_selection, "XConvertSelection") &&
               load(x.select_input, "XSelectInput") && load(x.get_property, "XGetWindowProperty") &&
               load(x.delete_property, "XDeleteProperty") && load(x.free, "XFree") &&
               load(x.pending, "XPending") && load(x.next_event, "XNextEvent") &&
               load(x.flush, "XFlush") && load(x.connection_number, "XConnectionNumber");
        return x;
    }();
    return loaded;
}

// One reading of the CLIPBOARD selection, on a connection and an unmapped window of its own, so
// that SDL's event loop sees none of its events.
class X11Reading {
  public:
    explicit X11Reading(const ClipboardXlib& x) : x_(x) {
        display_ = x_.open_display(nullptr);
        if (!display_) return;
        window_ = x_.create_window(display_, x_.root_window(display_), 0, 0, 1, 1, 0, 0, 0);
        x_.select_input(display_, window_, PropertyChangeMask);
        property_ = x_.intern_atom(display_, "QUELM_PASTE", False);
    }
    ~X11Reading() {
        if (!display_) return;
        x_.destroy_window(display_, window_);
        x_.close_display(display_);
    }
    X11Reading(const X11Reading&) = delete;
    X11Reading& operator=(const X11Reading&) = delete;

    // The text, unless the clipboard has no owner or `own` (the window itself) owns it.
    std::string text(Window own) {
        if (!display_) return {};
        const Atom clipboard = x_.intern_atom(display_, "CLIPBOARD", False);
        const Atom utf8 = x_.intern_atom(display_, "UTF8_STRING", False);
        const Window owner = x_.selection_owner(display_, clipboard);
        if (owner == None || owner == own) return {};
        x_.convert_selection(display_, clipboard, utf8, property_, window_, CurrentTime);
        x_.flush(display_);
        const std::optional<XEvent> answer = next_event(SelectionNotify);
        if (!answer || answer->xselection.property == None) return {};
        std::string text;
        Atom type = None;
        if (!take_property(text, type)) return {};
        if (type != x_.intern_atom(display_, "INCR", False)) return text;
        // In parts: each new value of the property is the next part, an empty one the end; the
        // owner writes the next once this one is deleted (as it is read).
        text.clear();
        for (;;) {
            const std::optional<XEvent> part = next_event(PropertyNotify);
            if (!part) return {};
            if (part->xproperty.atom != property_ || part->xproperty.state != PropertyNewValue)
                continue;
            const std::size_t before = text.size();
            if (!take_property(text, type)) return {};
            if (text.size() == before) return text;
        }
    }

  private:
    // The next event of `type` for the window, within the owner's time to answer.
    std::optional<XEvent> next_event(int type) {
        const ClipboardClock::time_point deadline = ClipboardClock::now() + kClipboardAnswerTimeout;
        for (;;) {
            while (x_.pending(display_) > 0) {
                XEvent event;
                x_.next_event(display_, &event);
                if (event.type == type) return event;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - ClipboardClock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd connection{x_.connection_number(display_), POLLIN, 0};
            if (poll(&connection, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                return std::nullopt;
        }
    }

    // Appends the property's bytes to `text` (up to the bound) and deletes it.
    bool take_property(std::string& text, Atom& type) {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const long words = static_cast<long>(kMaxClipboardBytes / 4);
        if (x_.get_property(display_, window_, property_, 0, words, True, AnyPropertyType, &type,
                            &format, &items, &after, &data) != Success)
            return false;
        if (data) {
            const std::size_t bytes = format == 8 ? items : 0;
            text.append(
                reinterpret_cast<const char*>(data),
                std::min(bytes, kMaxClipboardBytes - std::min(text.size(), kMaxClipboardBytes)));
            x_.free(data);
        }
        return true;
    }

    const ClipboardXlib& x_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom property_ = None;
};

}  // namespace

std::string clipboard_text(SDL_Window* window) {
    std::string text;
    if (char* got = SDL_GetClipboardText()) {
        text = got;
        SDL_free(got);
    }
    if (text.size() > kMaxClipboardBytes) text.resize(kMaxClipboardBytes);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!text.empty() || !driver || std::strcmp(driver, "x11") != 0 || !clipboard_xlib().ok)
        return text;
    // SDL has answered for its own window: the window's own copy had no text.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const Window own = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11
                           ? info.info.x11.window
                           : 0;
    return X11Reading(clipboard_xlib()).text(own);
}

}  // namespace host::sdl

#endif
