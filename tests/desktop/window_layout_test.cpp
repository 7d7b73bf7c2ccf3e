/*
 * Checks the window layout arithmetic against a table of window sizes, with no window or display
 * needed.
 */
#include "host/sdl/window_layout.h"

#include <gtest/gtest.h>

namespace host::sdl {
namespace {

// EXPECT_EQ would not find this operator from inside gtest, as SDL_Rect is a global type, so the
// test compares under EXPECT_TRUE.
bool operator==(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(WindowLayout, WholeScalesCentredWithTheStripBelow) {
    struct Case {
        int width, height;
        bool aspect;
        int scale;
        SDL_Rect picture, strip;
    };
    // For 1920x1080 with aspect, 1080 / (480 + 20) gives scale 2, and the spare room is halved:
    // (1920 - 1280) / 2 = 320 and (1080 - 1000) / 2 = 40.
    const Case cases[] = {
        {640, 500, true, 1, {0, 0, 640, 480}, {0, 480, 640, 20}},
        {640, 370, false, 1, {0, 0, 640, 350}, {0, 350, 640, 20}},
        {1280, 1000, true, 2, {0, 0, 1280, 960}, {0, 960, 1280, 40}},
        // Full screen 1920x1080: scale 2 is the largest that fits, centred.
        {1920, 1080, true, 2, {320, 40, 1280, 960}, {320, 1000, 1280, 40}},
        {1920, 1080, false, 2, {320, 170, 1280, 700}, {320, 870, 1280, 40}},
        {2560, 1600, false, 4, {0, 60, 2560, 1400}, {0, 1460, 2560, 80}},
        // Smaller than scale 1: scale 1 from the top left.
        {300, 200, true, 1, {0, 0, 640, 480}, {0, 480, 640, 20}},
    };
    for (const Case& c : cases) {
        const WindowLayout layout = layout_window(c.width, c.height, c.aspect);
        EXPECT_EQ(layout.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_TRUE(layout.picture == c.picture) << c.width << "x" << c.height;
        EXPECT_TRUE(layout.strip == c.strip) << c.width << "x" << c.height;
    }
    // Three times 640 is 1920, and three times 480 + 20 is 1500.
    EXPECT_EQ(window_size(3, true).x, 1920);
    EXPECT_EQ(window_size(3, true).y, 1500);
}

}  // namespace
}  // namespace host::sdl
