/*
 * Shows the video BIOS page and the strip below it in an SDL window, drawn in software through the
 * window's surface. open() must succeed before the other calls. present() reduces the page to
 * colour indexes, compares it and the strip with the copies last taken, and hands a changed frame
 * to draw(). The flag invalid_ forces a full redraw, border included, even when both are
 * unchanged.
 */
#include "host/desktop/desktop_window.h"

#include <algorithm>
#include <cstring>

#include "host/desktop/indexed_blit.h"
#include "host/screenshot.h"

namespace host::desktop {
namespace {

// Room the window manager's frame takes around a window, kept free when the scale is chosen.
constexpr int kFrameAllowance = 64;

}  // namespace

DesktopWindow::~DesktopWindow() {
    if (window_) SDL_DestroyWindow(window_);
}

bool DesktopWindow::open(int scale, bool aspect, bool fullscreen, std::string& error) {
    aspect_ = aspect;
    // Scale 0 asks for a fit to display 0: usable bounds of 1920x1040 leave 1856x976 for
    // fitting_scale(). When SDL cannot tell the bounds, scale 1 is used.
    if (scale == 0) {
        SDL_Rect usable{};
        scale = SDL_GetDisplayUsableBounds(0, &usable) == 0
                    ? fitting_scale(usable.w - kFrameAllowance, usable.h - kFrameAllowance, aspect)
                    : 1;
    }
    const SDL_Point size = window_size(scale, aspect);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                               size.y, flags);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    // The window can't be made smaller than the layout at scale 1.
    const SDL_Point smallest = window_size(1, aspect);
    SDL_SetWindowMinimumSize(window_, smallest.x, smallest.y);
    return true;
}

void DesktopWindow::present(const pc::VideoBios& video, const std::vector<std::uint8_t>& strip) {
    // Colour indexes as bytes, whatever cell the video BIOS keeps a pixel in.
    const pc::Page& shown = video.page(video.shown_page());
    shown_.resize(shown.size());
    std::transform(shown.begin(), shown.end(), shown_.begin(),
                   [](pc::Pixel pixel) { return static_cast<std::uint8_t>(pixel & 0x0F); });
    if (!invalid_ && shown_ == page_ && strip == strip_) return;
    // Swapping rather than copying keeps both buffers allocated for the next frame; shown_ then
    // holds the old page, which the next call overwrites.
    page_.swap(shown_);
    strip_ = strip;
    // Asked for on each drawn frame, because a resize makes SDL's earlier surface invalid. It
    // belongs to the window and must not be freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;  // minimised, or the display went away: the next change tries again
    const WindowLayout layout = layout_window(surface->w, surface->h, aspect_);
    if (surface->format->BytesPerPixel == 4) {
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        draw(surface, layout);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
        // A display of another depth: draw in 32 bits and let SDL convert.
        SDL_Surface* staging =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
        if (!staging) return;
        // The staging surface is new each time and holds nothing of the last frame, so draw() has
        // to fill the border as well.
        invalid_ = true;
        draw(staging, layout);
        SDL_BlitSurface(staging, nullptr, surface, nullptr);
        SDL_FreeSurface(staging);
    }
    SDL_UpdateWindowSurface(window_);
    invalid_ = false;
    ++frames_;
}

void DesktopWindow::draw(SDL_Surface* surface, const WindowLayout& layout) {
    Uint32 colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] =
            SDL_MapRGB(surface->format, kEgaPalette[i].r, kEgaPalette[i].g, kEgaPalette[i].b);
    // Only an invalid frame needs this; otherwise the border from an earlier frame is still in the
    // surface.
    if (invalid_) SDL_FillRect(surface, nullptr, colours[0]);  // the border around the picture
    blit_indexed(surface, layout.picture, page_.data(), pc::kScreenWidth, pc::kScreenHeight,
                 colours);
    blit_indexed(surface, layout.strip, strip_.data(), pc::kScreenWidth, kStripHeight, colours);
}

void DesktopWindow::toggle_fullscreen() {
    // The desktop fullscreen flag contains SDL's plain fullscreen bit, so this test is true in
    // either mode.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    invalid_ = true;
}

}  // namespace host::desktop
