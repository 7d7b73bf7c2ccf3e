// What the window tests need of X: a private Xvfb server on a free display, and a small Xlib
// client (loaded at run time, so the tests link no X library) to find windows by name, read
// their pixels and ask them to close as a window manager would.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace desktop_test {

using testing_support::eventually;
using testing_support::have_program;
using testing_support::Process;
using testing_support::run;

// The editor's window title when no note is shown in it.
constexpr const char* kTitle = "QUELM editor";

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// Where a window lies on the screen, in the root window's pixels.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class XDisplay {
  public:
    // Starts Xvfb with a screen of `width` x `height`; ok() tells whether it came up.
    XDisplay(int width = 1024, int height = 768);
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay();

    bool ok() const { return display_ != nullptr; }
    const std::string& name() const { return name_; }

    // The top-level windows whose title is exactly `title`.
    std::vector<unsigned long> windows_titled(const std::string& title);
    std::string title_of(unsigned long window);
    std::optional<std::pair<int, int>> size_of(unsigned long window);
    std::optional<ScreenRect> place_of(unsigned long window);
    std::optional<Image> capture(unsigned long window);
    // The icon the window gives the window manager (_NET_WM_ICON): its first image, as
    // 0xAARRGGBB pixels in `rgb`.
    std::optional<Image> icon_of(unsigned long window);
    // WM_DELETE_WINDOW, as a window manager sends it when the user closes a window.
    void close(unsigned long window);
    // Gives `window` the keyboard focus. A window has its title before it is mapped, and X
    // refuses the focus until then, so this retries for a few seconds; false if it never took.
    bool focus(unsigned long window);
    // Drops the file at `path` on `window` as a file manager does (the XDND protocol, offering
    // it as text/uri-list); false when the window did not take it.
    bool drop_file(unsigned long window, const std::string& path);

    // Owns the CLIPBOARD selection with `text` as UTF-8 while the returned object lives, on a
    // connection of its own: a text over `part_bytes` is handed over in parts (the INCR
    // transfer), as owners hand over a large text.
    class ClipboardOwner {
      public:
        virtual ~ClipboardOwner() = default;
    };
    std::unique_ptr<ClipboardOwner> own_clipboard(const std::string& text, std::size_t part_bytes);

  private:
    std::optional<Process> server_;
    std::string name_;
    void* display_ = nullptr;
};

}  // namespace desktop_test
