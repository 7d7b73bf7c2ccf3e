// The Windows edition's window under Wine's X11 driver on a private Xvfb: keys typed with
// xdotool, and the window's pixels the Linux window's for the same keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/window_files.h"
#include "desktop/x11_display.h"
#include "support/test_files.h"
#include "windows/wine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_test::Image;
using desktop_test::TestFolder;
using desktop_test::XDisplay;
using windows_test::Wine;

class WindowsEditionWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = Wine::missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        for (const char* program : {"Xvfb", "xdotool"})
            if (!desktop_test::have_program(program)) GTEST_SKIP() << "needs " << program;
        ASSERT_TRUE(folder_.ok());
        wine_.end_programs();  // and with them the desktop process of the display before
        x_.emplace();
        ASSERT_TRUE(x_->ok());
        // The prefix's own %LOCALAPPDATA% (Wine sets it from the user's profile), shared by the
        // window tests, which ctest runs one at a time: no recovery copy of another test's.
        for (const auto& entry : fs::directory_iterator(wine_.drive_c() / "users"))
            if (fs::exists(entry.path() / "AppData" / "Local"))
                recovery_ = entry.path() / "AppData" / "Local" / "quelm" / "recovery";
        ASSERT_FALSE(recovery_.empty());
        fs::remove_all(recovery_);
    }
    void TearDown() override {
        wine_.end_programs();
        if (!recovery_.empty()) fs::remove_all(recovery_);
    }

    std::map<std::string, std::string> display_env() const {
        return {{"DISPLAY", x_->name()},
                {"SDL_VIDEODRIVER", ""},
                {"WAYLAND_DISPLAY", ""},
                {"SDL_AUDIODRIVER", "dummy"},
                {"XDG_STATE_HOME", (folder_ / "state").string()}};
    }

    // Starts `command` (a window of the editor), types `keys` into it with xdotool, and returns
    // its pixels once they have stood still; the window is closed after.
    std::optional<Image> window_after_keys(std::vector<std::string> command,
                                           const std::map<std::string, std::string>& env,
                                           const std::vector<std::vector<std::string>>& keys,
                                           const std::string& log) {
        std::optional<desktop_test::Process> program;
        std::vector<unsigned long> windows;
        // Wine's first window in a new prefix can fail to be made while Wine's own desktop
        // process starts ("cannot open a window"): that one start is tried once more.
        for (int start = 0; start < 2 && windows.empty(); ++start) {
            program.emplace(command, env, folder_.string(), (folder_ / log).string());
            desktop_test::eventually(
                [&] {
                    return !(windows = x_->windows_titled(desktop_test::kTitle)).empty() ||
                           !program->running();
                },
                30s);
            if (!windows.empty() ||
                testing_support::read_file((folder_ / log).string()).find("cannot open a window") ==
                    std::string::npos)
                break;
        }
        if (windows.empty()) return std::nullopt;
        const unsigned long window = windows.front();
        EXPECT_TRUE(x_->focus(window));
        std::this_thread::sleep_for(500ms);
        for (std::vector<std::string> step : keys) {
            step.insert(step.begin(), "xdotool");
            EXPECT_TRUE(desktop_test::run(step, {{"DISPLAY", x_->name()}}));
            std::this_thread::sleep_for(150ms);
        }
        // The picture once two looks a while apart agree.
        std::optional<Image> last, now;
        for (int look = 0; look < 20; ++look) {
            std::this_thread::sleep_for(250ms);
            now = x_->capture(window);
            if (now && last && now->rgb == last->rgb) break;
            last = now;
        }
        // The editor's own exit, F9 and Y (closing the window would ask about the message).
        for (const char* key : {"F9", "y"})
            desktop_test::run({"xdotool", "key", key}, {{"DISPLAY", x_->name()}});
        EXPECT_TRUE(program->wait(10s)) << "the editor did not end on F9, Y";
        return now;
    }

    TestFolder folder_{"quelm-windows-window"};
    std::optional<XDisplay> x_;
    Wine wine_{Wine::Prefix::kWindows};
    fs::path recovery_;
};

// The same keys typed into the Linux window and the Windows one give the same window, pixel for
// pixel: the page (its dots, the font box, the cursor) and the strip under it.
TEST_F(WindowsEditionWindowTest, WindowLooksAsOnLinux) {
    const std::vector<std::vector<std::string>> keys = {
        {"key", "F3"},   {"type", "QUELM"},         {"key", "F1"},  {"type", " win"},
        {"key", "Left"}, {"key", "ctrl+BackSpace"}, {"key", "Tab"}, {"type", "7!"},
    };
    std::map<std::string, std::string> linux_env = display_env();
    linux_env["SDL_VIDEODRIVER"] = "x11";
    const std::optional<Image> linux_window =
        window_after_keys({QUELM_BINARY, "--scale", "1"}, linux_env, keys, "linux.log");
    ASSERT_TRUE(linux_window) << testing_support::read_file((folder_ / "linux.log").string());

    std::map<std::string, std::string> env = wine_.environment(display_env());
    const std::optional<Image> windows_window =
        window_after_keys({"wine", (Wine::build_folder() / "quelm.exe").string(), "--scale", "1"},
                          env, keys, "windows.log");
    ASSERT_TRUE(windows_window) << testing_support::read_file((folder_ / "windows.log").string());
    ASSERT_EQ(windows_window->width, linux_window->width);
    ASSERT_EQ(windows_window->height, linux_window->height);
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < linux_window->rgb.size(); ++i) {
        if (windows_window->rgb[i] == linux_window->rgb[i]) continue;
        if (differing++ == 0) first = i;
    }
    if (differing) {
        for (const auto& [image, name] :
             {std::pair{&*linux_window, "linux.ppm"}, std::pair{&*windows_window, "windows.ppm"}}) {
            std::ofstream out(folder_ / name, std::ios::binary);
            out << "P6\n" << image->width << " " << image->height << "\n255\n";
            for (const std::uint32_t rgb : image->rgb)
                out << static_cast<char>(rgb >> 16) << static_cast<char>(rgb >> 8)
                    << static_cast<char>(rgb);
        }
    }
    EXPECT_EQ(differing, 0u) << "the first at x " << first % linux_window->width << ", y "
                             << first / linux_window->width;
}

// The console the window was started from is closed (as by its close button): the console's
// control event ends the editor as SIGTERM does on Linux, and the message typed is in the
// recovery copy under %LOCALAPPDATA%\quelm\ at once, without waiting for the copy's timer.
TEST_F(WindowsEditionWindowTest, ClosingTheConsoleKeepsARecoveryCopy) {
    const fs::path& recovery = recovery_;
    const std::string keys = "F2 \"RECOVER ME\"";
    std::ofstream(folder_ / "keys.txt") << keys;
    const windows_test::Ran expected =
        wine_.run_linux("quelm", {"--headless", "--keys", "-", "--save", "-"}, folder_, keys);
    ASSERT_EQ(expected.status, 0);
    const std::string program = Wine::windows_path(Wine::build_folder() / "quelm.exe");
    // Started from a command prompt in a console window, as a user does.
    desktop_test::Process console({"wine", "wineconsole", "cmd", "/c", program, "--scale", "1",
                                   "--keys", Wine::windows_path(folder_ / "keys.txt")},
                                  wine_.environment(display_env()), folder_.string(),
                                  (folder_ / "console.log").string());
    const std::string typed = std::string("new message * - ") + desktop_test::kTitle;
    ASSERT_TRUE(desktop_test::eventually([&] { return !x_->windows_titled(typed).empty(); }, 30s))
        << testing_support::read_file((folder_ / "console.log").string());
    std::vector<unsigned long> consoles;
    ASSERT_TRUE(desktop_test::eventually(
        [&] {
            for (const std::string title : {"cmd", "C:\\windows\\system32\\cmd.exe"})
                if (!(consoles = x_->windows_titled(title)).empty()) return true;
            return false;
        },
        10s));
    // Closed at once: the copy's own timer (a second after a change) has not written it yet.
    bool written_before = false;
    if (fs::exists(recovery))
        for (const auto& entry : fs::directory_iterator(recovery))
            written_before = written_before || entry.path().extension() == ".quelm";
    x_->close(consoles.front());
    EXPECT_TRUE(desktop_test::eventually([&] { return x_->windows_titled(typed).empty(); }, 10s))
        << "the editor did not end with its console";
    EXPECT_TRUE(console.wait(10s));
    std::string copy;
    for (const auto& entry : fs::directory_iterator(recovery))
        if (entry.path().extension() == ".quelm")
            copy = testing_support::read_file(entry.path().string());
    EXPECT_EQ(copy, expected.out) << "the recovery copy is not the message typed";
    if (written_before) std::cerr << "note: the copy's timer wrote it before the console closed\n";
}

}  // namespace
