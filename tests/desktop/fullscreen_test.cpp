// Full screen (Alt+Enter and --fullscreen) in a real window on a private Xvfb display, with a
// window manager (openbox) and with none: whatever the window's size, it shows the whole
// picture at the largest whole scale that fits, centred, never a part of a larger one.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "desktop/window_files.h"
#include "desktop/x11_display.h"
#include "host/sdl/window_layout.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;  // fits scale 2 (1280 x 1000)

// How many pixels of `window` differ from `page` drawn as the window should draw it at the
// window's size: the picture at the largest whole 4:3 scale that fits, centred, black around it
// and in the strip under it (no transfer plays).
std::size_t misdrawn_pixels(const Image& window, const Image& page) {
    const host::sdl::WindowLayout layout =
        host::sdl::layout_window(window.width, window.height, true);
    const SDL_Rect& p = layout.picture;
    std::size_t wrong = 0;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
            const std::uint32_t expected =
                inside ? page.at((x - p.x) * page.width / p.w, (y - p.y) * page.height / p.h) : 0;
            wrong += window.at(x, y) != expected;
        }
    }
    return wrong;
}

class FullScreenTest : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xdotool"))
            GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb, xdotool)";
        if (with_window_manager() && !have_program("openbox"))
            GTEST_SKIP() << "needs openbox (Debian package openbox)";
        ASSERT_TRUE(folder_.ok());
        x_ = std::make_unique<XDisplay>(kScreenWidth, kScreenHeight);
        ASSERT_TRUE(x_->ok()) << "Xvfb did not start";
        if (with_window_manager()) {
            // openbox runs its start-up command once it manages the screen.
            const fs::path ready = folder_ / "openbox-ready";
            openbox_.emplace(
                std::vector<std::string>{"openbox", "--startup", "touch " + ready.string()}, env(),
                folder_.string(), (folder_ / "openbox.log").string());
            ASSERT_TRUE(eventually([&] { return fs::exists(ready); }, 10s)) << "openbox";
        }
        const fs::path script = folder_ / "keys.txt", png = folder_ / "headless.png";
        std::ofstream(script) << "F3 \"FULL\"";
        ASSERT_TRUE(run(
            {QUELM_BINARY, "--headless", "--keys", script.string(), "--screenshot", png.string()},
            {}));
        page_ = read_png(png);
        ASSERT_TRUE(page_);
    }

    void TearDown() override {
        quelm_.reset();
        openbox_.reset();
        x_.reset();
    }

    bool with_window_manager() const { return GetParam(); }

    std::map<std::string, std::string> env() const {
        return {{"DISPLAY", x_->name()},
                {"SDL_VIDEODRIVER", "x11"},
                {"WAYLAND_DISPLAY", ""},
                {"SDL_AUDIODRIVER", "dummy"}};
    }

    void start(std::vector<std::string> args) {
        args.insert(args.begin(), QUELM_BINARY);
        quelm_.emplace(args, env(), folder_.string(), (folder_ / "quelm.log").string());
        std::vector<unsigned long> windows;
        ASSERT_TRUE(
            eventually([&] { return !(windows = x_->windows_titled(kTitle)).empty(); }, 10s))
            << read_log();
        window_ = windows.front();
        ASSERT_TRUE(x_->focus(window_));
        xdotool({"key", "F3"});
        xdotool({"type", "FULL"});
    }

    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_TRUE(run(args, env())) << "xdotool failed: " << args[1];
    }

    std::string read_log() const {
        std::ifstream file(folder_ / "quelm.log");
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // Whether the window settles showing the whole picture at the size it has.
    bool shows_whole_picture() {
        return eventually(
            [&] {
                const std::optional<Image> shown = x_->capture(window_);
                return shown && misdrawn_pixels(*shown, *page_) == 0;
            },
            5s);
    }

    std::pair<int, int> size() { return x_->size_of(window_).value_or(std::pair{0, 0}); }

    // Full screen works (the window covers the screen) or is refused with a word in the title.
    void expect_full_screen_or_refused() {
        const bool covers = eventually(
            [&] {
                return size() == std::pair{kScreenWidth, kScreenHeight};
            },
            3s);
        if (!covers) {
            EXPECT_NE(x_->title_of(window_).find("full screen"), std::string::npos)
                << "neither full screen nor refused: " << x_->title_of(window_);
        }
        EXPECT_TRUE(shows_whole_picture()) << size().first << "x" << size().second;
    }

    std::unique_ptr<XDisplay> x_;
    std::optional<Process> openbox_, quelm_;
    TestFolder folder_{"quelm-fullscreen"};
    std::optional<Image> page_;
    unsigned long window_ = 0;
};

TEST_P(FullScreenTest, AltEnterTogglesWithoutCroppingThePicture) {
    start({"--scale", "1"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(shows_whole_picture());
    xdotool({"key", "alt+Return"});
    expect_full_screen_or_refused();
    xdotool({"key", "alt+Return"});
    EXPECT_TRUE(eventually(
        [&] {
            return size() == std::pair{640, 500};
        },
        3s))
        << size().first << "x" << size().second;
    EXPECT_TRUE(shows_whole_picture());
}

TEST_P(FullScreenTest, StartsInFullScreenWithoutCroppingThePicture) {
    start({"--fullscreen"});
    if (HasFatalFailure()) return;
    expect_full_screen_or_refused();
    xdotool({"key", "alt+Return"});
    EXPECT_TRUE(shows_whole_picture()) << size().first << "x" << size().second;
}

// Closing the window of an unsaved message asks first; the dialog lies wholly inside the screen,
// also with no window manager to place it, and the window as large as the screen lets it be.
TEST_P(FullScreenTest, TheCloseDialogLiesInsideTheScreen) {
    start({});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(eventually([&] { return x_->title_of(window_).starts_with("new message *"); }, 5s));
    x_->close(window_);
    std::vector<unsigned long> dialogs;
    ASSERT_TRUE(eventually(
        [&] { return !(dialogs = x_->windows_titled("Quit QUELM editor?")).empty(); }, 5s))
        << read_log();
    std::optional<ScreenRect> place;
    // Placed once it is mapped: a window manager may move it once more.
    ASSERT_TRUE(eventually(
        [&] {
            place = x_->place_of(dialogs.front());
            return place && place->width > 1 && place->x >= 0 && place->y >= 0 &&
                   place->x + place->width <= kScreenWidth &&
                   place->y + place->height <= kScreenHeight;
        },
        3s))
        << "the dialog at " << (place ? place->x : -1) << "," << (place ? place->y : -1) << ", "
        << (place ? place->width : -1) << "x" << (place ? place->height : -1);
    quelm_->signal(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, FullScreenTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openbox" : "None";
                         });

}  // namespace
}  // namespace desktop_test
