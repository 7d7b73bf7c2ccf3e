/*
 * Places the picture with the strip directly below it: layout_window takes the largest scale from
 * fitting_scale, then centres the block that window_size gives for it, so both work from the same
 * measurements.
 */
#include "host/sdl/window_layout.h"

#include <algorithm>

#include "pc/video_bios.h"

namespace host::sdl {
namespace {

constexpr int kMaxScale = 64;
// The picture of a 4:3 monitor 640 pixels wide is 480 rows high.
constexpr int kAspectHeight = pc::kScreenWidth * 3 / 4;

int picture_height(int scale, bool aspect) {
    return (aspect ? kAspectHeight : pc::kScreenHeight) * scale;
}

}  // namespace

SDL_Point window_size(int scale, bool aspect) {
    return {pc::kScreenWidth * scale,
            picture_height(scale, aspect) + playback::kStripHeight * scale};
}

int fitting_scale(int width, int height, bool aspect) {
    // Scale 1 is taken untested. With height to spare, a width of 1300 gives 2, as 1280 fits and
    // 1920 does not.
    int scale = 1;
    while (scale < kMaxScale) {
        const SDL_Point next = window_size(scale + 1, aspect);
        if (next.x > width || next.y > height) break;
        ++scale;
    }
    return scale;
}

WindowLayout layout_window(int width, int height, bool aspect) {
    WindowLayout layout;
    layout.scale = fitting_scale(width, height, aspect);
    const SDL_Point used = window_size(layout.scale, aspect);
    // Negative when even scale 1 is too big; 0 then keeps the top left corner in view.
    const int left = std::max(0, (width - used.x) / 2);
    const int top = std::max(0, (height - used.y) / 2);
    layout.picture = {left, top, pc::kScreenWidth * layout.scale,
                      picture_height(layout.scale, aspect)};
    layout.strip = {left, top + layout.picture.h, layout.picture.w,
                    playback::kStripHeight * layout.scale};
    return layout;
}

}  // namespace host::sdl
