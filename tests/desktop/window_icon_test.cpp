// The window gives the window manager the program's icon, the same pixels the installed icons
// are drawn from, on a private Xvfb display.
#include <gtest/gtest.h>

#include <csignal>

#include "desktop/window_files.h"
#include "desktop/x11_display.h"
#include "host/icon/icon.h"
#include "host/sdl/desktop_window.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

// Starts the editor on its own display, reads the icon off its window, and compares it with what
// draw_rgba() gives for the same side.
TEST(WindowIcon, IsTheProgramsIcon) {
    if (!have_program("Xvfb")) GTEST_SKIP() << "needs Xvfb (Debian package xvfb)";
    TestFolder folder("quelm-window-icon");
    ASSERT_TRUE(folder.ok());
    XDisplay x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::map<std::string, std::string> env = {
        {"DISPLAY", x.name()},
        {"SDL_VIDEODRIVER", "x11"},
        {"WAYLAND_DISPLAY", ""},
        {"SDL_AUDIODRIVER", "dummy"},
        {"XDG_STATE_HOME", (folder / "state").string()}};
    Process quelm({QUELM_BINARY, "--scale", "1"}, env, (folder / "").string(),
                  (folder / "quelm.log").string());
    std::vector<unsigned long> windows;
    // Each try stores its result in `windows`, so once this passes, front() below has an element
    // to return.
    ASSERT_TRUE(
        eventually([&] { return !(windows = x.windows_titled("QUELM editor")).empty(); }, 10s));
    std::optional<Image> icon;
    ASSERT_TRUE(eventually([&] { return (icon = x.icon_of(windows.front())).has_value(); }, 5s))
        << "the window has no icon";

    const int side = host::sdl::kWindowIconSize;
    ASSERT_EQ(icon->width, side);
    ASSERT_EQ(icon->height, side);
    const std::vector<std::uint8_t> rgba = host::icon::draw_rgba(side);
    std::size_t wrong = 0, opaque = 0;
    for (int i = 0; i < side * side; ++i) {
        const std::uint8_t* p = &rgba[static_cast<std::size_t>(i) * 4];
        // draw_rgba() gives bytes in the order R, G, B, A, while the window's icon holds ARGB
        // words: bytes 10 20 30 FF (hex) become 0xFF102030. The cast keeps the alpha shift out of
        // the sign bit of an int.
        const std::uint32_t expected =
            std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
        // Counting the differences gives one failure with a total instead of one per pixel.
        wrong += icon->rgb[i] != expected;
        opaque += p[3] == 255;
    }
    EXPECT_EQ(wrong, 0u);
    // Two blank icons would also match, so over half the pixels must be opaque.
    EXPECT_GT(opaque, static_cast<std::size_t>(side * side / 2));  // the housing, not a blank
    quelm.signal(SIGTERM);
    EXPECT_TRUE(quelm.wait(5s));
}

}  // namespace
}  // namespace desktop_test
