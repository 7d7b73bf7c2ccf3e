#include "host/sdl/desktop_window.h"

#include <algorithm>
#include <cstring>

#include "host/icon/icon.h"
#include "host/recordings/screenshot.h"
#include "host/sdl/indexed_blit.h"
#include "host/sdl/window_manager.h"
#include "host/sdl/x_errors.h"

namespace host::sdl {
namespace {

// Room the window manager's frame takes around a window, kept free when the scale is chosen.
constexpr int kFrameAllowance = 64;

// The icon the window manager shows for the window (in its title bar, task bar, switcher).
void set_icon(SDL_Window* window) {
    std::vector<std::uint8_t> pixels = icon::draw_rgba(kWindowIconSize);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kWindowIconSize, kWindowIconSize, 32,
                                           kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;  // the window keeps the window manager's own icon
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace

DesktopWindow::~DesktopWindow() {
    if (window_) SDL_DestroyWindow(window_);
}

bool DesktopWindow::open(int scale, bool aspect, bool fullscreen, std::string& error,
                         std::string& note) {
    aspect_ = aspect;
    SDL_Rect usable{};
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    const int fitting =
        known ? fitting_scale(usable.w - kFrameAllowance, usable.h - kFrameAllowance, aspect) : 1;
    if (scale == 0) {
        scale = fitting;
    } else if (known && !fullscreen && scale > fitting) {
        // A window larger than the screen would open partly off it.
        const SDL_Point asked = window_size(scale, aspect);
        note = "--scale " + std::to_string(scale) + " (" + std::to_string(asked.x) + "x" +
               std::to_string(asked.y) + ") does not fit the screen (" + std::to_string(usable.w) +
               "x" + std::to_string(usable.h) + "): scale " + std::to_string(fitting) +
               ", the largest that fits";
        scale = fitting;
    }
    const SDL_Point size = window_size(scale, aspect);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_HIDDEN;  // shown once full screen is set up
    window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                               size.y, flags);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    set_icon(window_);
    ignore_x_errors_of_gone_windows(window_);
    const SDL_Point smallest = window_size(1, aspect);
    SDL_SetWindowMinimumSize(window_, smallest.x, smallest.y);
    if (fullscreen) {
        set_fullscreen(true);
        SDL_ShowWindow(window_);
    }
    return true;
}

void DesktopWindow::present(pc::VideoBios& video, const std::vector<std::uint8_t>& strip) {
    const int shown = video.shown_page();
    const pc::DirtyRows dirty = video.take_dirty_rows(shown);
    video.take_dirty_rows(1 - shown);  // a page coming into view is drawn whole anyway
    if (shown != drawn_page_) invalid_ = true;
    const bool strip_changed = strip != strip_;
    const bool page_changed = std::find(dirty.begin(), dirty.end(), true) != dirty.end();
    if (!invalid_ && !page_changed && !strip_changed) return;
    if (strip_changed) strip_ = strip;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
        invalid_ = true;  // minimised, or the display went away: the next present tries again
        return;
    }
    drawn_page_ = shown;
    page_ = reinterpret_cast<const std::uint8_t*>(video.page(shown).data());
    const WindowLayout layout = layout_window(surface->w, surface->h, aspect_);
    if (surface->format->BytesPerPixel != 4) {
        // A display of another depth: draw in 32 bits and let SDL convert.
        SDL_Surface* staging =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
        if (!staging) return;
        invalid_ = true;
        draw(staging, layout, nullptr, true);
        SDL_BlitSurface(staging, nullptr, surface, nullptr);
        SDL_FreeSurface(staging);
        SDL_UpdateWindowSurface(window_);
    } else if (invalid_) {
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        draw(surface, layout, nullptr, true);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window_);
    } else {
        // Only the rows that changed, and only those go to the screen.
        changed_.clear();
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        draw(surface, layout, page_changed ? dirty.data() : nullptr, strip_changed);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurfaceRects(window_, changed_.data(), static_cast<int>(changed_.size()));
    }
    invalid_ = false;
    ++frames_;
}

void DesktopWindow::draw(SDL_Surface* surface, const WindowLayout& layout, const bool* rows,
                         bool with_strip) {
    Uint32 colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] =
            SDL_MapRGB(surface->format, kEgaPalette[i].r, kEgaPalette[i].g, kEgaPalette[i].b);
    if (invalid_) {
        SDL_FillRect(surface, nullptr, colours[0]);  // the border around the picture
        blit_indexed(surface, layout.picture, page_, pc::kScreenWidth, pc::kScreenHeight, colours);
        blit_indexed(surface, layout.strip, strip_.data(), pc::kScreenWidth, playback::kStripHeight,
                     colours);
        return;
    }
    if (rows)
        blit_indexed(surface, layout.picture, page_, pc::kScreenWidth, pc::kScreenHeight, colours,
                     rows, &changed_);
    if (with_strip) {
        blit_indexed(surface, layout.strip, strip_.data(), pc::kScreenWidth, playback::kStripHeight,
                     colours);
        changed_.push_back(layout.strip);
    }
}

void DesktopWindow::toggle_fullscreen() {
    const bool full =
        covering_display_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    set_fullscreen(!full);
}

void DesktopWindow::set_fullscreen(bool on) {
    invalid_ = true;
    if (!on && covering_display_) {
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        covering_display_ = false;
        return;
    }
    if (has_window_manager(window_)) {
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    // Nobody would grant full screen (SDL would draw for the display's size into the unchanged
    // window, cropped): the window covers the display itself, as a window manager would make it.
    SDL_Rect display{};
    if (!on || SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0)
        return;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    covering_display_ = true;
}

}  // namespace host::sdl
