/*
 * Runs a private Xvfb server as a child process and talks to it as an ordinary X client, through
 * Xlib functions looked up at run time. The constructor starts the server, learns its display
 * number and opens one connection, which the window methods share. They use that connection
 * without testing it, so callers must see ok() return true first. Requests are buffered by Xlib,
 * which is why methods that send events end with a sync. The clipboard owner is separate: it has
 * its own connection and a thread that answers requests while the test goes on.
 */
#include "desktop/x11_display.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

namespace desktop_test {
namespace {

// The Xlib functions the tests use, loaded from the system's libX11.
struct Xlib {
    // decltype takes each type from the X headers without using the function itself, so nothing
    // here has to be linked. Each pointer stays null until xlib() fills it.
    decltype(&XOpenDisplay) open_display = nullptr;
    decltype(&XCloseDisplay) close_display = nullptr;
    decltype(&XDefaultRootWindow) root_window = nullptr;
    decltype(&XQueryTree) query_tree = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XGetWMName) get_wm_name = nullptr;
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XSendEvent) send_event = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XGetWindowAttributes) get_attributes = nullptr;
    decltype(&XGetImage) get_image = nullptr;
    decltype(&XGetWindowProperty) get_property = nullptr;
    decltype(&XCreateSimpleWindow) create_window = nullptr;
    decltype(&XDestroyWindow) destroy_window = nullptr;
    decltype(&XSetSelectionOwner) set_selection_owner = nullptr;
    decltype(&XChangeProperty) change_property = nullptr;
    decltype(&XPending) pending = nullptr;
    decltype(&XNextEvent) next_event = nullptr;
    decltype(&XTranslateCoordinates) translate = nullptr;
    decltype(&XSelectInput) select_input = nullptr;
    decltype(&XConnectionNumber) connection_number = nullptr;
    // True only when every function above was found.
    bool ok = false;
};

// Loads the table once, on the first call; later calls, also from the clipboard thread, get the
// same one. The library is never unloaded, so the pointers stay valid until the program ends.
const Xlib& xlib() {
    static const Xlib loaded = [] {
        Xlib x;
        void* library = SDL_LoadObject("libX11.so.6");
        if (!library) return x;
        const auto load = [library](auto& function, const char* name) {
            // `function` is a reference to the field, so the reference has to be stripped from its
            // type before the cast.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                SDL_LoadFunction(library, name));
            return function != nullptr;
        };
        // The chain stops at the first name that is missing, leaving `ok` false and the later
        // pointers null.
        x.ok = load(x.open_display, "XOpenDisplay") && load(x.close_display, "XCloseDisplay") &&
               load(x.root_window, "XDefaultRootWindow") && load(x.query_tree, "XQueryTree") &&
               load(x.free, "XFree") && load(x.get_wm_name, "XGetWMName") &&
               load(x.intern_atom, "XInternAtom") && load(x.send_event, "XSendEvent") &&
               load(x.sync, "XSync") && load(x.get_attributes, "XGetWindowAttributes") &&
               load(x.get_image, "XGetImage") && load(x.get_property, "XGetWindowProperty") &&
               load(x.create_window, "XCreateSimpleWindow") &&
               load(x.destroy_window, "XDestroyWindow") &&
               load(x.set_selection_owner, "XSetSelectionOwner") &&
               load(x.change_property, "XChangeProperty") && load(x.pending, "XPending") &&
               load(x.next_event, "XNextEvent") && load(x.translate, "XTranslateCoordinates") &&
               load(x.select_input, "XSelectInput") &&
               load(x.connection_number, "XConnectionNumber");
        return x;
    }();
    return loaded;
}

// The header holds the connection as void*, which keeps Xlib's types and macros out of the files
// that include it.
Display* as_display(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

// Every early return leaves display_ null, which is how ok() reports that the display did not come
// up.
XDisplay::XDisplay(int width, int height) {
    if (!xlib().ok || !have_program("Xvfb")) return;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    // Xvfb picks a free display itself and writes its number to the pipe.
    server_.emplace(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                                 std::to_string(width) + "x" + std::to_string(height) + "x24",
                                 "-nolisten", "tcp", "-noreset"},
        std::map<std::string, std::string>{}, "", "/dev/null");
    ::close(pipe_fds[1]);
    std::string number;
    struct pollfd ready {
        pipe_fds[0], POLLIN, 0
    };
    // This process has closed its own write end, so a server that dies early ends the read at once
    // instead of using up the wait. The 10 seconds apply to each byte, not to the whole number.
    // The bytes "99\n" give the name ":99".
    while (poll(&ready, 1, 10'000) > 0) {
        char c = 0;
        if (read(pipe_fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(pipe_fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    display_ = xlib().open_display(name_.c_str());
}

// The connection is closed while the server still runs: Xlib ends the whole process when it finds
// its server gone. The server can be there without a connection, so the two are tested separately.
XDisplay::~XDisplay() {
    if (display_) xlib().close_display(as_display(display_));
    if (server_) {
        server_->signal(SIGTERM);
        server_->wait(std::chrono::seconds(5));
    }
}

// Walks the window tree from the root and collects exact matches. An untitled window counts as
// having the title "", and nothing is searched below a window that matched.
std::vector<unsigned long> XDisplay::windows_titled(const std::string& title) {
    std::vector<unsigned long> found;
    Display* display = as_display(display_);
    // A window manager puts each top-level window inside a frame of its own: look below those.
    const auto search = [&](auto& self, Window window, int depth) -> void {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        // Xlib allocates the list of children, and it has to be freed below; it is null for a
        // window without any.
        if (!xlib().query_tree(display, window, &root, &parent, &children, &count)) return;
        for (unsigned int i = 0; i < count; ++i) {
            if (title_of(children[i]) == title)
                found.push_back(children[i]);
            else if (depth > 0)
                self(self, children[i], depth - 1);
        }
        if (children) xlib().free(children);
    };
    // The lambda gets itself as an argument because it cannot name itself. Depth 2 covers three
    // levels: the root's children, their children and one level more.
    search(search, xlib().root_window(display), 2);
    return found;
}

std::string XDisplay::title_of(unsigned long window) {
    XTextProperty name{};
    if (!xlib().get_wm_name(as_display(display_), window, &name) || !name.value) return "";
    // The length comes from nitems, and the bytes are taken as they are, with no conversion from
    // the property's encoding.
    std::string title(reinterpret_cast<const char*>(name.value), name.nitems);
    xlib().free(name.value);
    return title;
}

std::optional<std::pair<int, int>> XDisplay::size_of(unsigned long window) {
    XWindowAttributes attributes{};
    if (!xlib().get_attributes(as_display(display_), window, &attributes)) return std::nullopt;
    return std::pair{attributes.width, attributes.height};
}

// The position in the attributes is relative to the parent, which may be a window manager's frame.
// Translating the window's own corner (0, 0) to the root gives its place on the screen; the size
// leaves out the border.
std::optional<ScreenRect> XDisplay::place_of(unsigned long window) {
    Display* display = as_display(display_);
    XWindowAttributes attributes{};
    if (!xlib().get_attributes(display, window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!xlib().translate(display, window, xlib().root_window(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return ScreenRect{x, y, attributes.width, attributes.height};
}

std::optional<Image> XDisplay::capture(unsigned long window) {
    const std::optional<std::pair<int, int>> size = size_of(window);
    if (!size) return std::nullopt;
    // X gives the pixels only of a window that is mapped and lies wholly on the screen.
    XImage* picture = xlib().get_image(as_display(display_), window, 0, 0, size->first,
                                       size->second, AllPlanes, ZPixmap);
    if (!picture) return std::nullopt;
    Image image;
    // Any other pixel size leaves the image empty, which becomes nullopt below.
    if (picture->bits_per_pixel == 32) {
        image.width = size->first;
        image.height = size->second;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                std::uint32_t pixel = 0;
                // Rows are stepped by bytes_per_line, which may include padding, and memcpy avoids
                // reading through a misaligned pointer.
                std::memcpy(&pixel, picture->data + y * picture->bytes_per_line + 4 * x, 4);
                image.rgb.push_back(pixel & 0xFFFFFF);  // a depth-24 visual: 0x00RRGGBB
            }
        }
    }
    // XDestroyImage is a macro over this member, so there is no function to load for it. It frees
    // the pixels too, so they must be copied by now.
    picture->f.destroy_image(picture);
    if (image.rgb.empty()) return std::nullopt;
    return image;
}

std::optional<Image> XDisplay::icon_of(unsigned long window) {
    Display* display = as_display(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom icon = xlib().intern_atom(display, "_NET_WM_ICON", False);
    // The length is in units of 32 bits, so at most 4 MiB are read, and the property is left in
    // place. A window without the property gives null data.
    if (xlib().get_property(display, window, icon, 0, 1 << 20, False, AnyPropertyType, &type,
                            &format, &count, &left, &data) != Success ||
        !data)
        return std::nullopt;
    // Format 32 comes as longs: width, height, then width x height pixels.
    const long* values = reinterpret_cast<const long*>(data);
    Image image;
    // The size is checked against the data before any pixel is read: a 2x2 icon needs 2 + 4 = 6
    // values. An icon cut short by the read limit fails here and gives nullopt.
    if (format == 32 && count >= 2 && values[0] > 0 && values[1] > 0 &&
        count >= 2 + static_cast<unsigned long>(values[0] * values[1])) {
        image.width = static_cast<int>(values[0]);
        image.height = static_cast<int>(values[1]);
        // A long can be 64 bits wide with the upper half filled from the sign; the cast keeps the
        // low 32 bits, which are the pixel.
        for (long i = 0; i < values[0] * values[1]; ++i)
            image.rgb.push_back(static_cast<std::uint32_t>(values[2 + i]));
    }
    xlib().free(data);
    if (image.rgb.empty()) return std::nullopt;
    return image;
}

// This only asks: the window goes away when its program acts on the message.
void XDisplay::close(unsigned long window) {
    Display* display = as_display(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = xlib().intern_atom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(xlib().intern_atom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, X delivers the event to the client that created the window.
    xlib().send_event(display, window, False, NoEventMask, &event);
    xlib().sync(display, False);
}

// The focus is set by the xdotool program on the same display, not over this connection, and
// --sync makes it wait until the focus has moved.
bool XDisplay::focus(unsigned long window) {
    const std::map<std::string, std::string> env = {{"DISPLAY", name_}};
    return eventually(
        [&] {
            return run({"xdotool", "windowfocus", "--sync", std::to_string(window)}, env)
                .has_value();
        },
        std::chrono::seconds(5));
}

// Plays the source side of a drag: enter, position, wait for the status, drop, wait for the
// finish. The target fetches the file's name through the selection in the meantime, so the waits
// also have to answer its requests.
bool XDisplay::drop_file(unsigned long window, const std::string& path) {
    const Xlib& x = xlib();
    Display* display = as_display(display_);
    const Window root = x.root_window(display);
    // Never mapped: it only owns the selection and receives the target's replies.
    const Window source = x.create_window(display, root, 0, 0, 1, 1, 0, 0, 0);
    const auto atom = [&](const char* name) { return x.intern_atom(display, name, False); };
    const Atom selection = atom("XdndSelection"), uri_list = atom("text/uri-list");
    x.set_selection_owner(display, selection, source, CurrentTime);
    const auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        // Each message carries the source window first, so that the target knows where to reply.
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        x.send_event(display, window, False, NoEventMask, &event);
        x.sync(display, False);
    };
    // Waits for the event that `wanted` takes, answering the request for the file's name.
    const auto await = [&](auto wanted) {
        return eventually(
            [&] {
                // XPending does not block, so an empty queue ends this try and eventually() can
                // try again until its time is up.
                while (x.pending(display)) {
                    XEvent event{};
                    x.next_event(display, &event);
                    if (event.type == SelectionRequest) {
                        const XSelectionRequestEvent& request = event.xselectionrequest;
                        const std::string uri = "file://" + path + "\r\n";
                        // The data must be in the requestor's property before the notification
                        // below, as the requestor reads it on receiving that.
                        x.change_property(display, request.requestor, request.property,
                                          request.target, 8, PropModeReplace,
                                          reinterpret_cast<const unsigned char*>(uri.data()),
                                          static_cast<int>(uri.size()));
                        XEvent answer{};
                        answer.xselection.type = SelectionNotify;
                        answer.xselection.requestor = request.requestor;
                        answer.xselection.selection = request.selection;
                        answer.xselection.target = request.target;
                        answer.xselection.property = request.property;
                        answer.xselection.time = request.time;
                        x.send_event(display, request.requestor, False, NoEventMask, &answer);
                        x.sync(display, False);
                    }
                    if (wanted(event)) return true;
                }
                return false;
            },
            std::chrono::seconds(5));
    };
    const auto client_message = [&](const char* type) {
        // `type` is captured by value because the returned lambda outlives this call's parameter.
        return [&, type](const XEvent& event) {
            return event.type == ClientMessage && event.xclient.message_type == atom(type);
        };
    };
    int at_x = 0, at_y = 0;
    Window child = 0;
    // The position message needs root coordinates, so a point 20 pixels inside the window is
    // translated to them.
    x.translate(display, window, root, 20, 20, &at_x, &at_y, &child);
    constexpr long kVersion = 5;
    // The version sits in the top byte. The low bit stays 0, which says that the types offered are
    // all in this message.
    send("XdndEnter", kVersion << 24, static_cast<long>(uri_list), 0, 0);
    // x goes in the upper 16 bits and y in the lower: (100, 50) is sent as 100 * 65536 + 50 =
    // 6553650.
    send("XdndPosition", 0, static_cast<long>(at_x) << 16 | at_y, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
    bool dropped = await(client_message("XdndStatus"));
    if (dropped) {
        // Sent only after a status has come back; otherwise the function returns false once the 5
        // seconds are over.
        send("XdndDrop", 0, CurrentTime, 0, 0);
        dropped = await(client_message("XdndFinished"));
    }
    // The source has to live until the wait for XdndFinished is over, since the target reads the
    // name from its selection. Destroying it also gives up the selection.
    x.destroy_window(display, source);
    x.sync(display, False);
    return dropped;
}

namespace {

// The clipboard's owner: answers each request for the text, in parts through INCR when it is
// long, one part each time the requestor deletes the last.
class ServedClipboard : public XDisplay::ClipboardOwner {
  public:
    // The sync makes the server process the ownership request before the constructor returns. The
    // thread starts last, because from then on the connection belongs to it. If the connection
    // fails, no thread starts and the clipboard is not owned.
    ServedClipboard(const std::string& display_name, std::string text, std::size_t part_bytes)
        : text_(std::move(text)), part_bytes_(part_bytes) {
        const Xlib& x = xlib();
        display_ = x.open_display(display_name.c_str());
        if (!display_) return;
        window_ = x.create_window(display_, x.root_window(display_), 0, 0, 1, 1, 0, 0, 0);
        x.set_selection_owner(display_, atom("CLIPBOARD"), window_, CurrentTime);
        x.sync(display_, False);
        serving_ = std::thread([this] { serve(); });
    }
    // The thread must be joined before the window and connection it uses are taken away.
    ~ServedClipboard() override {
        if (!display_) return;
        stop_ = true;
        serving_.join();
        xlib().destroy_window(display_, window_);
        xlib().close_display(display_);
    }

  private:
    // One long text on its way to one requestor, known by the pair of window and property.
    struct Transfer {
        Window requestor;
        Atom property;
        std::size_t sent = 0;
        // Set once the empty part that ends the transfer has been written.
        bool done = false;
    };

    Atom atom(const char* name) { return xlib().intern_atom(display_, name, False); }

    void serve() {
        const Xlib& x = xlib();
        while (!stop_) {
            pollfd connection{x.connection_number(display_), POLLIN, 0};
            // The short timeout lets the loop notice stop_ when no events come.
            poll(&connection, 1, 20);
            // Runs whatever poll() returned, as Xlib may already hold events in its queue that no
            // longer show on the socket.
            while (x.pending(display_)) {
                XEvent event{};
                x.next_event(display_, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
                // Writing a part raises a PropertyNotify too; only a deletion means that the
                // requestor has taken the last one.
                if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                    next_part(event.xproperty.window, event.xproperty.atom);
            }
        }
    }

    // Puts the reply in the property the requestor named, then notifies it. A text of exactly
    // part_bytes_ still goes in one piece; one byte more starts an INCR transfer.
    void answer(const XSelectionRequestEvent& request) {
        const Xlib& x = xlib();
        const Atom utf8 = atom("UTF8_STRING");
        Atom property = request.property;
        if (request.target == atom("TARGETS")) {
            // Xlib takes data of format 32 as an array of longs, even where a long has 64 bits.
            const long targets[] = {static_cast<long>(utf8)};
            x.change_property(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(targets), 1);
        } else if (request.target == utf8 && text_.size() > part_bytes_) {
            const long size = static_cast<long>(text_.size());
            // Asked for before the INCR property is written, so that its deletion, the signal for
            // the first part, cannot be missed.
            x.select_input(display_, request.requestor, PropertyChangeMask);
            x.change_property(display_, request.requestor, property, atom("INCR"), 32,
                              PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
            transfers_.push_back({request.requestor, property});
        } else if (request.target == utf8) {
            x.change_property(display_, request.requestor, property, utf8, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(text_.data()),
                              static_cast<int>(text_.size()));
        } else {
            // A reply with no property tells the requestor that this target is refused.
            property = None;
        }
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.property = property;
        notify.xselection.time = request.time;
        x.send_event(display_, request.requestor, False, NoEventMask, &notify);
        x.sync(display_, False);
    }

    // With 2500 bytes and parts of 1000, successive deletions bring 1000, 1000, 500 and then 0
    // bytes; the empty part tells the requestor that the text is complete.
    void next_part(Window requestor, Atom property) {
        const Xlib& x = xlib();
        for (Transfer& t : transfers_) {
            // Finished transfers stay in the list, so they are skipped here: the deletion of the
            // final empty part must not start another, and the same window and property may be
            // used again.
            if (t.requestor != requestor || t.property != property || t.done) continue;
            const std::size_t part = std::min(part_bytes_, text_.size() - t.sent);
            x.change_property(display_, requestor, property, atom("UTF8_STRING"), 8,
                              PropModeReplace,
                              reinterpret_cast<const unsigned char*>(text_.data() + t.sent),
                              static_cast<int>(part));
            t.sent += part;
            t.done = part == 0;
            x.sync(display_, False);
        }
    }

    std::string text_;
    std::size_t part_bytes_;
    Display* display_ = nullptr;
    Window window_ = 0;
    // Touched only by the serving thread, so it needs no lock.
    std::vector<Transfer> transfers_;
    // Atomic because the destructor sets it while the thread reads it.
    std::atomic<bool> stop_{false};
    std::thread serving_;
};

}  // namespace

// The owner connects to this display's server by name, so it should be destroyed before the
// XDisplay. `part_bytes` must be above 0: with 0, the first part would be empty and end the
// transfer.
std::unique_ptr<XDisplay::ClipboardOwner> XDisplay::own_clipboard(const std::string& text,
                                                                  std::size_t part_bytes) {
    return std::make_unique<ServedClipboard>(name_, text, part_bytes);
}

}  // namespace desktop_test
