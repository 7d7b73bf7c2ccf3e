// The window: the page on display and the progress strip, drawn with sharp pixels into the
// window's own framebuffer (no GL: it starts fast and stays small), redrawn only on change.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/sdl/window_layout.h"
#include "pc/video_bios.h"

namespace host::sdl {

inline constexpr const char* kWindowTitle = "QUELM editor";
// The side of the icon the window gives the window manager, in pixels.
inline constexpr int kWindowIconSize = 64;

class DesktopWindow {
  public:
    DesktopWindow() = default;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;
    ~DesktopWindow();

    // Opens the window at `scale` (0: the largest that fits the screen; a scale too large for
    // the screen is lowered to the largest that fits, and `note` says so). False with `error`.
    bool open(int scale, bool aspect, bool fullscreen, std::string& error, std::string& note);
    SDL_Window* sdl() const { return window_; }
    Uint32 id() const { return SDL_GetWindowID(window_); }

    // Shows `video`'s page on display and `strip` (640 x kStripHeight colour indexes); draws
    // only what changed since the last call, unless the window needs a full redraw.
    // Takes the video BIOS's dirty rows of the shown page; nothing is done when nothing changed.
    void present(pc::VideoBios& video, const std::vector<std::uint8_t>& strip);
    // The window was uncovered or resized: the next present draws everything.
    void invalidate() { invalid_ = true; }
    // Full screen on and off. Without a window manager to grant it (X11 with none), the window
    // covers the display by its own position and size instead.
    void toggle_fullscreen();
    void set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }
    std::uint64_t frames() const { return frames_; }

  private:
    // Everything when invalid_; otherwise the picture's output rows of `rows` (if any) and the
    // strip if `with_strip`, adding what was drawn to changed_.
    void draw(SDL_Surface* surface, const WindowLayout& layout, const bool* rows, bool with_strip);
    void set_fullscreen(bool on);

    SDL_Window* window_ = nullptr;
    bool aspect_ = true;
    bool invalid_ = true;
    int drawn_page_ = -1;                 // the page the window shows
    const std::uint8_t* page_ = nullptr;  // its colour indexes
    std::vector<std::uint8_t> strip_;     // the strip as last drawn
    std::vector<SDL_Rect> changed_;       // the bands of the surface drawn by a partial present
    std::uint64_t frames_ = 0;
    bool covering_display_ = false;  // full screen made by hand, no window manager
    SDL_Rect windowed_{};            // where the window was before that
};

}  // namespace host::sdl
