// The editor in a real window on a private Xvfb display, typed into with xdotool, against the
// headless host running the same keys.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

#include "desktop/window_files.h"
#include "desktop/x11_display.h"
#include "host/playback/progress_strip.h"
#include "host/recordings/screenshot.h"
#include "support/bdf_fixture.h"
#include "support/png_pictures.h"
#include "support/test_files.h"

namespace desktop_test {
namespace {

using testing_support::read_file;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kDialogTitle = "Quit QUELM editor?";
constexpr std::uint32_t kStripBlue = 0x0000AA;

// The samples of an 8-bit WAV file: its data chunk (an odd-sized chunk has a pad byte after it).
std::string wav_samples(const fs::path& path) {
    const std::string file = read_file(path);
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[at + 4 + i]));
        };
        const std::uint32_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        if (file.compare(at, 4, "data") == 0) return file.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return "";
}

// What SDL's disk audio device received (signed 16-bit) as the card's unsigned 8-bit levels.
std::string device_levels(const fs::path& path) {
    const std::string bytes = read_file(path);
    std::string levels;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        levels += static_cast<char>(static_cast<std::uint8_t>(bytes[i + 1]) ^ 0x80);
    return levels;
}

class DesktopWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xdotool"))
            GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb, xdotool)";
        x_ = std::make_unique<XDisplay>();
        ASSERT_TRUE(x_->ok()) << "Xvfb did not start";
        ASSERT_TRUE(folder_.ok());
    }

    void TearDown() override {
        quelm_.reset();
        x_.reset();
    }

    std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
        std::map<std::string, std::string> all = {{"DISPLAY", x_->name()},
                                                  {"SDL_VIDEODRIVER", "x11"},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"SDL_AUDIODRIVER", "dummy"},
                                                  {"XDG_STATE_HOME", state().string()}};
        for (auto& [name, value] : extra) all[name] = value;
        return all;
    }

    // Where the windows keep their recovery copies ($XDG_STATE_HOME), one each.
    fs::path state() const { return folder_ / "state"; }
    fs::path recovery_folder() const { return state() / "quelm" / "recovery"; }
    std::vector<fs::path> recovery_copies() const {
        std::vector<fs::path> found;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(recovery_folder(), ignored))
            if (entry.path().extension() == ".quelm") found.push_back(entry.path());
        return found;
    }
    // The message in the one recovery copy there is, without the comment that names its file;
    // "" when there is none or more than one.
    std::string recovery_copy() const {
        const std::vector<fs::path> copies = recovery_copies();
        if (copies.size() != 1) return "";
        std::string text = read_file(copies.front());
        if (const std::size_t at = text.find("\n# unsaved changes to "); at != std::string::npos)
            text.erase(at + 1, text.find('\n', at + 1) - at);
        return text;
    }

    // Starts quelm in the window and waits for the window with `title`; 0 when it did not come.
    unsigned long start(std::vector<std::string> args,
                        std::map<std::string, std::string> extra = {},
                        const std::string& title = kTitle) {
        args.insert(args.begin(), QUELM_BINARY);
        quelm_.emplace(args, env(extra), folder_.string(), (folder_ / "quelm.log").string());
        std::vector<unsigned long> windows;
        eventually([&] { return !(windows = x_->windows_titled(title)).empty(); }, 10s);
        if (windows.empty()) return 0;
        window_ = windows.front();
        EXPECT_TRUE(x_->focus(window_)) << "the window never took the keyboard focus";
        return window_;
    }

    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_TRUE(run(args, env())) << "xdotool failed: " << args[1];
    }

    std::string log() { return read_file(folder_ / "quelm.log"); }

    // Whether the strip under the picture of a window at scale 1 shows `strip`.
    bool strip_shows(const std::vector<std::uint8_t>& strip) {
        return window_strip_is(x_->capture(window_), strip);
    }

    bool title_is(const std::string& title) { return x_->title_of(window_) == title; }
    bool title_starts(const std::string& start) { return x_->title_of(window_).starts_with(start); }
    // The program's part of the title, after the message's name.
    std::string app_title() {
        const std::string title = x_->title_of(window_);
        const std::size_t at = title.find(kTitle);
        return at == std::string::npos ? title : title.substr(at);
    }
    bool title_has(const std::string& part) {
        return x_->title_of(window_).find(part) != std::string::npos;
    }

    // The headless run of `keys`: its screenshot and its WAV (if anything played).
    struct Headless {
        std::optional<Image> screen;
        std::string samples;
    };
    Headless headless(const std::string& keys) {
        const fs::path script = folder_ / "keys.txt";
        std::ofstream(script) << keys;
        const fs::path png = folder_ / "headless.png", wav = folder_ / "headless.wav";
        EXPECT_TRUE(run({QUELM_BINARY, "--headless", "--keys", script.string(), "--screenshot",
                         png.string(), "--wav", wav.string()},
                        {}));
        return {read_png(png), fs::exists(wav) ? wav_samples(wav) : ""};
    }

    // Ctrl+F5 in the window, and the screenshot it saved in the current folder.
    std::optional<Image> window_screenshot() {
        const std::size_t before = named_by_the_window(".png").size();
        xdotool({"key", "ctrl+F5"});
        std::vector<fs::path> now;
        if (!eventually([&] { return (now = named_by_the_window(".png")).size() > before; }, 5s))
            return std::nullopt;
        std::sort(now.begin(), now.end());
        // The title says where the file went.
        EXPECT_TRUE(eventually(
            [&] { return title_has(std::string(kTitle) + " - screenshot saved as"); }, 2s))
            << x_->title_of(window_);
        return read_png(now.back());
    }

    // The files ending in `extension` the window saved in the current folder with names of its
    // own (quelm-YYYYMMDD-HHMMSS...).
    std::vector<fs::path> named_by_the_window(const std::string& extension) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("quelm-") && name.ends_with(extension))
                found.push_back(entry.path());
        }
        return found;
    }
    std::vector<fs::path> saved_messages() const { return named_by_the_window(".quelm"); }

    // What headless --save writes for `keys`.
    std::string headless_save(const std::string& keys) {
        const fs::path script = folder_ / "save-keys.txt", saved = folder_ / "headless.quelm";
        std::ofstream(script) << keys;
        EXPECT_TRUE(run(
            {QUELM_BINARY, "--headless", "--keys", script.string(), "--save", saved.string()}, {}));
        return read_file(saved);
    }

    // Whether no process of quelm's group is left.
    bool nothing_left() const { return kill(-quelm_->pid(), 0) != 0 && errno == ESRCH; }

    std::unique_ptr<XDisplay> x_;
    TestFolder folder_{"quelm-window"};
    std::optional<Process> quelm_;
    unsigned long window_ = 0;
};

// A picture to look at when a test fails.
void save_ppm(const Image& image, const fs::path& path) {
    std::ofstream file(path, std::ios::binary);
    file << "P6 " << image.width << " " << image.height << " 255\n";
    for (std::uint32_t rgb : image.rgb)
        file << static_cast<char>(rgb >> 16) << static_cast<char>(rgb >> 8)
             << static_cast<char>(rgb);
}

std::size_t differing_pixels(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) return a.rgb.size() + b.rgb.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) count += a.rgb[i] != b.rgb[i];
    return count;
}

// Text, F-keys, arrows, editing keys, Shift+Tab, the keypad with NumLock on and off, and
// Alt+keypad entry: the window's screen is the headless screen, pixel for pixel, and the window
// shows it stretched to 4:3, every source row as tall as every other.
TEST_F(DesktopWindowTest, TypedKeysGiveTheHeadlessScreen) {
    ASSERT_NE(start({"--scale", "1"}), 0u) << log();
    xdotool({"key", "F2"});
    xdotool({"type", "Quelm 7!"});
    xdotool({"key", "Left", "Left", "ctrl+BackSpace", "Right", "BackSpace", "Delete", "shift+Tab",
             "Tab", "Down", "Up"});
    // NumLock on: keypad 1 and 2 type digits; off again: keypad 4 is the cursor Left.
    xdotool({"key", "Num_Lock", "KP_End", "KP_Down", "Num_Lock", "KP_Left"});
    xdotool({"keydown", "Alt_L", "key", "KP_Right", "KP_Begin", "keyup", "Alt_L"});  // Alt 6 5: 'A'
    xdotool({"type", "x"});
    const std::optional<Image> shot = window_screenshot();
    ASSERT_TRUE(shot) << log();

    const Headless reference = headless(
        "F2 \"Quelm 7!\" Left Left Ctrl+Backspace Right Backspace Delete Shift+Tab Tab Down Up "
        "NumLock KP1 KP2 NumLock KP4 Alt+KP6 Alt+KP5 \"x\"");
    ASSERT_TRUE(reference.screen);
    EXPECT_EQ(differing_pixels(*shot, *reference.screen), 0u);

    // The window itself: 640 x 480 of picture (350 rows stretched: a row two source rows share
    // mixes them by how much of each it covers), a blank strip.
    const std::optional<Image> window = x_->capture(window_);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->width, 640);
    ASSERT_EQ(window->height, 500);
    const auto stretched = [&](int x, int y) -> std::uint32_t {
        const int from = y * 350, to = from + 350, row = from / 480, next = (row + 1) * 480;
        const std::uint32_t upper = reference.screen->at(x, row);
        if (to <= next || row + 1 >= 350) return upper;
        const std::uint32_t lower = reference.screen->at(x, row + 1);
        const std::uint32_t wa = next - from, wb = to - next;
        std::uint32_t mixed = 0;
        for (int shift = 0; shift < 32; shift += 8)
            mixed |= ((((upper >> shift) & 0xFF) * wa + ((lower >> shift) & 0xFF) * wb + 175) / 350)
                     << shift;
        return mixed;
    };
    std::size_t wrong = 0;
    std::string first;
    for (int y = 0; y < 500; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t expected = y < 480 ? stretched(x, y) : 0;
            if (window->at(x, y) == expected) continue;
            if (wrong++ == 0)
                first = testing::PrintToString(std::tuple{x, y, window->at(x, y), expected});
        }
    }
    EXPECT_EQ(wrong, 0u) << "first at (x, y, shown, expected) " << first;
    if (wrong) save_ppm(*window, folder_ / "window.ppm");
}

TEST_F(DesktopWindowTest, WindowSizeFollowsScaleAndAspect) {
    struct Case {
        std::vector<std::string> args;
        int width, height;
    };
    const Case cases[] = {
        {{}, 640, 500},  // the largest scale that fits 1024x768
        {{"--scale", "1"}, 640, 500},
        {{"--scale", "1", "--no-aspect"}, 640, 370},
    };
    for (const Case& c : cases) {
        ASSERT_NE(start(c.args), 0u) << log();
        EXPECT_EQ(x_->size_of(window_), (std::pair{c.width, c.height}))
            << testing::PrintToString(c.args);
        x_->close(window_);  // empty message: quits without asking
        EXPECT_TRUE(quelm_->wait(5s));
    }
    // A scale too large for the 1024x768 screen is lowered to the largest that fits, and said.
    const std::string note =
        "--scale 2 (1280x1000) does not fit the screen (1024x768): scale 1, the largest that fits";
    ASSERT_NE(start({"--scale", "2"}, {}, std::string(kTitle) + " - " + note), 0u) << log();
    EXPECT_EQ(x_->size_of(window_), (std::pair{640, 500}));
    EXPECT_EQ(log(), "quelm: " + note + "\n");
    x_->close(window_);
    EXPECT_TRUE(quelm_->wait(5s));
}

// Closing an empty window ends quelm with status 0 every time, never with an X error (an
// event SDL sends to wake its wait can cross the window's end).
TEST_F(DesktopWindowTest, ClosingTheWindowNeverEndsInAnXError) {
    for (int close = 1; close <= 200; ++close) {
        ASSERT_NE(start({"--scale", "1"}), 0u) << "close " << close << ": " << log();
        x_->close(window_);
        const std::optional<int> status = quelm_->wait(5s);
        ASSERT_TRUE(status) << "close " << close;
        ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "close " << close << ": status " << *status << "\n"
            << log();
        ASSERT_EQ(log().find("X Error"), std::string::npos) << "close " << close << ": " << log();
    }
}

// F8 plays through SDL's disk audio device: the strip shows the progress, the device gets the
// samples, and --wav records exactly what the headless host records.
TEST_F(DesktopWindowTest, TransferPlaysThroughTheDeviceAndRecordsLikeHeadless) {
    const fs::path device = folder_ / "device.raw", wav = folder_ / "window.wav";
    ASSERT_NE(start({"--scale", "1", "--wav", wav.string()},
                    {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", device.string()}}),
              0u)
        << log();
    xdotool({"type", "Hi"});
    xdotool({"key", "F8"});
    ASSERT_TRUE(eventually(
        [&] { return app_title().starts_with(std::string(kTitle) + " - sending block"); }, 5s))
        << x_->title_of(window_) << log();
    const auto strip_blue = [&] {
        const std::optional<Image> window = x_->capture(window_);
        return window && window->height == 500 && window->at(4, 481) == kStripBlue;
    };
    EXPECT_TRUE(eventually(strip_blue, 2s)) << "the progress strip shows during the transfer";
    ASSERT_TRUE(eventually([&] { return app_title() == kTitle; }, 25s)) << x_->title_of(window_);
    // Then it says the message was sent, until the next key.
    EXPECT_TRUE(eventually(
        [&] {
            return strip_shows(host::playback::draw_outcome_strip({true, 12}));
        },
        2s));
    xdotool({"key", "F9"});
    EXPECT_TRUE(
        eventually([&] { return strip_shows(host::playback::draw_progress_strip({})); }, 2s))
        << "the strip goes at the next key";
    xdotool({"type", "y"});
    const std::optional<int> status = quelm_->wait(5s);
    ASSERT_TRUE(status) << log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << log();

    const Headless reference = headless("\"Hi\" F8");
    ASSERT_FALSE(reference.samples.empty());
    EXPECT_TRUE(wav_samples(wav) == reference.samples) << "the recordings differ";
    const std::string played = device_levels(device);
    EXPECT_GE(played.size(), reference.samples.size());
    EXPECT_NE(std::search(played.begin(), played.end(), reference.samples.begin(),
                          reference.samples.begin() + 4000),
              played.end())
        << "the device did not get the first block";
}

// An output device that fails on its first write is lost: the transfer ends by itself as aborted
// within about a second, the title and the strip say so and what to try, the editor goes on as
// after Esc, and the next F8 tries the output again.
TEST_F(DesktopWindowTest, LostDeviceAbortsTheTransferAndSaysSo) {
    ASSERT_NE(
        start({"--scale", "1"}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/full"}}),
        0u)
        << log();
    xdotool({"type", "A"});
    const host::playback::TransferOutcome lost{.sent = false, .block = 1, .output_lost = true};
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "first F8" : "F8 again");
        const auto pressed = std::chrono::steady_clock::now();
        xdotool({"key", "F8"});
        ASSERT_TRUE(eventually(
            [&] { return app_title().find("no sound output") != std::string::npos; }, 5s))
            << x_->title_of(window_);
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2500ms);
        EXPECT_NE(app_title().find("F8 tries it again"), std::string::npos) << app_title();
        EXPECT_TRUE(
            eventually([&] { return strip_shows(host::playback::draw_outcome_strip(lost)); }, 2s))
            << "the strip says the transfer was aborted and no block was sent";
        const std::optional<Image> shot = window_screenshot();
        ASSERT_TRUE(shot);
        const Headless reference = headless("\"A\" F8 @0.5 Esc");
        ASSERT_TRUE(reference.screen);
        EXPECT_EQ(differing_pixels(*shot, *reference.screen), 0u);
    }
    EXPECT_NE(log().find("quelm: no sound output"), std::string::npos) << log();
    xdotool({"type", "B"});  // the editor goes on
    EXPECT_TRUE(
        eventually([&] { return strip_shows(host::playback::draw_progress_strip({})); }, 2s));
}

// A refused key rings the bell: a short tone through the audio device, over the silent level.
TEST_F(DesktopWindowTest, BellIsAToneThroughTheDevice) {
    const fs::path device = folder_ / "device.raw";
    ASSERT_NE(start({"--scale", "1"},
                    {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", device.string()}}),
              0u)
        << log();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(device_levels(device).find_first_not_of('\x80'), std::string::npos)
        << "silence before";
    xdotool({"key", "BackSpace"});  // at column 0: refused
    const auto tone = [&] {
        const std::string played = device_levels(device);
        return std::count(played.begin(), played.end(), '\xB0') > 100 &&
               std::count(played.begin(), played.end(), '\x50') > 100;
    };
    EXPECT_TRUE(eventually(tone, 3s)) << "no bell tone reached the device";
}

// An aborted transfer ends at the bell (Esc is refused as a key); the output still holds the
// card's last level then, and the bell waits for it to come to silence: the tone starts at
// silence and sounds whole, every sample the tone's own, none clipped.
TEST_F(DesktopWindowTest, TheBellAfterAnAbortStartsAtSilenceAndIsWhole) {
    const fs::path device = folder_ / "device.raw";
    ASSERT_NE(start({"--scale", "1"},
                    {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", device.string()}}),
              0u)
        << log();
    constexpr std::size_t kBellSamples = 1323;  // 0.12 s at 11025 Hz
    for (int run = 0; run < 5; ++run) {
        xdotool({"key", "F8"});
        ASSERT_TRUE(eventually([&] { return title_has(" - sending block 1 of 12"); }, 5s))
            << x_->title_of(window_);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * run));
        xdotool({"key", "Escape"});
        // The bell is the last sound: wait until a quarter second of silence follows it.
        std::string played;
        std::size_t end = 0;
        ASSERT_TRUE(eventually(
            [&] {
                played = device_levels(device);
                end = played.find_last_not_of('\x80');
                return end != std::string::npos && played.size() > end + 2756 &&
                       app_title() == kTitle;
            },
            5s));
        std::size_t first = end + 1;
        while (first > 0 && (played[first - 1] == '\xB0' || played[first - 1] == '\x50')) --first;
        EXPECT_EQ(end + 1 - first, kBellSamples) << "the tone is not whole: " << run;
        ASSERT_GT(first, 0u);
        EXPECT_EQ(played[first - 1], '\x80') << "the tone does not start at silence: " << run;
    }
}

TEST_F(DesktopWindowTest, ClosingAnEmptyMessageQuits) {
    ASSERT_NE(start({"--scale", "1"}), 0u) << log();
    x_->close(window_);
    const std::optional<int> status = quelm_->wait(5s);
    ASSERT_TRUE(status) << log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// With an unsaved message, closing asks first: Esc keeps editing, Enter saves (with no file, to
// a new file in the current folder) and quits.
TEST_F(DesktopWindowTest, ClosingAMessageAsksFirst) {
    ASSERT_NE(start({"--scale", "1"}), 0u) << log();
    xdotool({"type", "A"});
    ASSERT_TRUE(eventually([&] { return title_is("new message * - QUELM editor"); }, 5s));
    std::vector<unsigned long> dialogs;
    const auto dialog_open = [&] { return !(dialogs = x_->windows_titled(kDialogTitle)).empty(); };

    x_->close(window_);
    ASSERT_TRUE(eventually(dialog_open, 5s)) << log();
    xdotool({"key", "--window", std::to_string(dialogs.front()), "Escape"});
    EXPECT_TRUE(eventually([&] { return !dialog_open(); }, 5s));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(quelm_->running()) << "Esc keeps the editor open";

    x_->close(window_);
    ASSERT_TRUE(eventually(dialog_open, 5s)) << log();
    xdotool({"key", "--window", std::to_string(dialogs.front()), "Return"});
    const std::optional<int> status = quelm_->wait(5s);
    ASSERT_TRUE(status) << log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(nothing_left());
    EXPECT_EQ(saved_messages().size(), 1u);
    EXPECT_TRUE(recovery_copies().empty()) << "a saved message needs no recovery copy";
}

// SIGTERM during a transfer ends the program at once, by that signal, with what was played so
// far recorded; nothing of it stays running.
TEST_F(DesktopWindowTest, SigtermEndsATransferAtOnce) {
    const fs::path wav = folder_ / "window.wav";
    ASSERT_NE(start({"--scale", "1", "--wav", wav.string()},
                    {{"SDL_AUDIODRIVER", "disk"},
                     {"SDL_DISKAUDIOFILE", (folder_ / "device.raw").string()}}),
              0u)
        << log();
    xdotool({"key", "F8"});
    ASSERT_TRUE(eventually(
        [&] { return app_title().starts_with(std::string(kTitle) + " - sending block 2"); }, 5s))
        << x_->title_of(window_);
    quelm_->signal(SIGTERM);
    const std::optional<int> status = quelm_->wait(2s);
    ASSERT_TRUE(status) << "still running after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << log();
    EXPECT_TRUE(nothing_left());
    const std::string recorded = wav_samples(wav);
    const Headless reference = headless("F8");
    EXPECT_GT(recorded.size(), 0u);
    EXPECT_LT(recorded.size(), reference.samples.size());
    EXPECT_TRUE(reference.samples.starts_with(recorded))
        << "the recording is not what played: " << recorded.size() << " samples, the first "
        << std::mismatch(recorded.begin(), recorded.end(), reference.samples.begin()).first -
               recorded.begin()
        << " as played headless";
}

// SIGINT while the dialog is open ends the dialog too (SDL runs it in a child process).
TEST_F(DesktopWindowTest, SigintEndsTheProgramAndItsDialog) {
    ASSERT_NE(start({"--scale", "1"}), 0u) << log();
    xdotool({"type", "A"});
    x_->close(window_);
    ASSERT_TRUE(eventually([&] { return !x_->windows_titled(kDialogTitle).empty(); }, 5s)) << log();
    quelm_->signal(SIGINT);
    const std::optional<int> status = quelm_->wait(2s);
    ASSERT_TRUE(status) << "still running after SIGINT";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << log();
    EXPECT_TRUE(eventually([&] { return nothing_left(); }, 2s)) << "the dialog's process is left";
    EXPECT_TRUE(eventually([&] { return x_->windows_titled(kDialogTitle).empty(); }, 2s));
}

// Ctrl+S writes exactly what headless --save writes for the same keys, into the FILE given,
// and the title follows: the name with * while unsaved, without it once saved.
TEST_F(DesktopWindowTest, CtrlSSavesWhatHeadlessSaves) {
    const std::string keys = "F2 \"Fresh bread\" Left Left Backspace F5 \"ok\"";
    std::ofstream(folder_ / "keys.keys") << keys;
    const fs::path file = folder_ / "shop.quelm";
    ASSERT_NE(start({"--scale", "1", "--keys", (folder_ / "keys.keys").string(), file.string()}, {},
                    "shop.quelm * - QUELM editor"),
              0u)
        << log();
    const std::string expected = headless_save(keys);
    // The script is typed in once the recovery copy holds all of it.
    ASSERT_TRUE(eventually([&] { return recovery_copy() == expected; }, 5s));
    EXPECT_FALSE(fs::exists(file)) << "a new file is made at the first save";
    xdotool({"key", "ctrl+s"});
    ASSERT_TRUE(
        eventually([&] { return title_starts("shop.quelm - QUELM editor - saved as"); }, 5s))
        << x_->title_of(window_);
    EXPECT_EQ(read_file(file), expected);
    EXPECT_TRUE(recovery_copies().empty()) << "saving retires the recovery copy";

    // Editing goes on from the file in the next session.
    quelm_.reset();
    ASSERT_NE(start({"--scale", "1", file.string()}, {}, "shop.quelm - QUELM editor"), 0u) << log();
    xdotool({"type", "!"});
    ASSERT_TRUE(eventually([&] { return title_is("shop.quelm * - QUELM editor"); }, 5s));
    xdotool({"key", "ctrl+s"});
    ASSERT_TRUE(eventually([&] { return title_starts("shop.quelm - QUELM editor - saved"); }, 5s));
    EXPECT_EQ(read_file(file), headless_save(keys + " \"!\""));
    EXPECT_TRUE(saved_messages().empty());

    // Without a FILE the first save names a new file in the current folder.
    quelm_.reset();
    ASSERT_NE(start({"--scale", "1"}), 0u) << log();
    xdotool({"type", "Hi"});
    ASSERT_TRUE(eventually([&] { return title_is("new message * - QUELM editor"); }, 5s))
        << x_->title_of(window_);
    xdotool({"key", "ctrl+s"});
    std::vector<fs::path> saved;
    ASSERT_TRUE(eventually([&] { return (saved = saved_messages()).size() == 1; }, 5s));
    EXPECT_EQ(read_file(saved.front()), headless_save("\"Hi\""));
    EXPECT_TRUE(eventually(
        [&] { return title_starts(saved.front().filename().string() + " - QUELM editor"); }, 5s))
        << x_->title_of(window_);
}

// A SIGTERM with unsaved typing leaves it in the recovery copy; the next start without a FILE
// shows it, "recovered" in the title, and erasing it (Home, Y) retires the copy.
TEST_F(DesktopWindowTest, UnsavedTypingSurvivesSigtermAndComesBackRecovered) {
    ASSERT_NE(start({"--scale", "1", "--no-aspect"}), 0u) << log();
    xdotool({"type", "Keep me"});
    ASSERT_TRUE(eventually([&] { return title_is("new message * - QUELM editor"); }, 5s));
    // Written soon after the change (half a second after it), before any end.
    EXPECT_TRUE(eventually([&] { return recovery_copy() == headless_save("\"Keep me\""); }, 5s))
        << recovery_copy();
    xdotool({"type", "!"});
    // Once the window shows the "!", the signal comes at once: the end writes the copy, well
    // before its half second is up.
    const Headless typed = headless("\"Keep me!\"");
    ASSERT_TRUE(typed.screen);
    const auto shows_typed = [&] {
        const std::optional<Image> window = x_->capture(window_);
        if (!window || window->width != 640 || window->height < 350) return false;
        for (int y = 0; y < 350; ++y)
            for (int x = 0; x < 640; ++x)
                if (window->at(x, y) != typed.screen->at(x, y)) return false;
        return true;
    };
    ASSERT_TRUE(eventually(shows_typed, 5s));
    quelm_->signal(SIGTERM);
    const std::optional<int> status = quelm_->wait(2s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << log();
    EXPECT_EQ(recovery_copy(), headless_save("\"Keep me!\""));

    quelm_.reset();
    ASSERT_NE(start({"--scale", "1"}, {}, "recovered message * - QUELM editor"), 0u) << log();
    const std::optional<Image> shown = window_screenshot();
    ASSERT_TRUE(shown);
    EXPECT_EQ(differing_pixels(*shown, *typed.screen), 0u);
    xdotool({"key", "Home"});
    xdotool({"type", "y"});
    EXPECT_TRUE(eventually([&] { return recovery_copies().empty(); }, 3s));
    EXPECT_TRUE(eventually([&] { return title_is(kTitle); }, 5s)) << x_->title_of(window_);
}

// A recovery folder that cannot be made: the title says typing is unprotected and why, the
// terminal says it once; the recovered message of a window that does not start is not said.
TEST_F(DesktopWindowTest, ARecoveryFolderThatCannotBeMadeIsSaidWithItsReason) {
    fs::create_directories(state());
    std::ofstream(state() / "quelm") << "a file where the folder would be\n";
    ASSERT_NE(start({"--scale", "1"}), 0u) << log();
    xdotool({"type", "Hi"});
    const std::string reason =
        "cannot make a recovery copy in '" + (recovery_folder()).string() + "': Not a directory";
    EXPECT_TRUE(eventually(
        [&] {
            return title_is("new message * - QUELM editor - typing is not protected: " + reason);
        },
        5s))
        << x_->title_of(window_);
    xdotool({"key", "BackSpace"});
    xdotool({"key", "BackSpace"});
    EXPECT_TRUE(eventually([&] { return title_is(kTitle); }, 5s)) << x_->title_of(window_);
    x_->close(window_);
    EXPECT_TRUE(quelm_->wait(5s));
    EXPECT_EQ(log(), "quelm: " + reason + "\n");
}

// The disk fills while the window runs (a small tmpfs, which takes root to mount): the title
// says the recovery copy cannot be written and why, and at the end both the recovery copy and
// the --wav recording are named with their reason.
TEST_F(DesktopWindowTest, OnAFullDiskTheRecoveryCopyAndTheRecordingAreBothNamed) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system takes root";
    fs::create_directories(state());
    if (mount("quelm-full", state().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        fs::path path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{state()};
    const fs::path wav = state() / "sound.wav";
    ASSERT_NE(start({"--scale", "1", "--wav", wav.string()}), 0u) << log();
    {
        std::ofstream filler(state() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) filler.flush();
    }
    xdotool({"type", "Hi"});
    EXPECT_TRUE(eventually(
        [&] { return app_title().find("No space left on device") != std::string::npos; }, 5s))
        << x_->title_of(window_);
    xdotool({"key", "F8"});
    EXPECT_TRUE(eventually(
        [&] { return app_title().starts_with(std::string(kTitle) + " - sending block 2"); }, 10s))
        << x_->title_of(window_);
    quelm_->signal(SIGTERM);
    ASSERT_TRUE(quelm_->wait(5s));
    const std::string said = log();
    const std::string copy_failed =
        "quelm: the recovery copy: cannot write '" + recovery_folder().string() + "/";
    const std::size_t copy_at = said.find(copy_failed);
    ASSERT_NE(copy_at, std::string::npos) << said;
    const std::string copy_line = said.substr(copy_at, said.find('\n', copy_at) - copy_at);
    EXPECT_TRUE(copy_line.ends_with(".quelm': No space left on device")) << said;
    EXPECT_NE(said.find("--wav: cannot write '" + wav.string() + "': No space left on device"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(wav));
}

// Two windows at once keep a recovery copy each. One killed with kill -9 leaves its copy; the
// next window recovers that one, not the copy of the window still running; and Ctrl+S in two
// windows within one second makes two files.
TEST_F(DesktopWindowTest, TwoWindowsKeepACopyEachAndNeitherTakesTheOthers) {
    const unsigned long first = start({"--scale", "1"});
    ASSERT_NE(first, 0u) << log();
    xdotool({"type", "One"});
    ASSERT_TRUE(eventually([&] { return title_is("new message * - QUELM editor"); }, 5s));
    Process second_quelm({QUELM_BINARY, "--scale", "1"}, env(), folder_.string(),
                         (folder_ / "second.log").string());
    std::vector<unsigned long> windows;
    ASSERT_TRUE(eventually([&] { return !(windows = x_->windows_titled(kTitle)).empty(); }, 10s));
    const unsigned long second = windows.front();
    ASSERT_TRUE(x_->focus(second));
    xdotool({"type", "Two"});
    ASSERT_TRUE(eventually([&] { return recovery_copies().size() == 2; }, 5s));

    quelm_->signal(SIGKILL);
    ASSERT_TRUE(quelm_->wait(5s));
    ASSERT_NE(start({"--scale", "1"}, {}, "recovered message * - QUELM editor"), 0u) << log();
    EXPECT_NE(log().find("quelm: recovered the unsaved message kept at"), std::string::npos)
        << log();
    const std::optional<Image> shown = window_screenshot();
    const Headless one = headless("\"One\"");
    ASSERT_TRUE(shown && one.screen);
    EXPECT_EQ(differing_pixels(*shown, *one.screen), 0u) << "not the killed window's message";
    EXPECT_EQ(recovery_copies().size(), 2u);

    // Ctrl+S in both, at once: two files, neither written over the other.
    const unsigned long third = window_;
    ASSERT_TRUE(x_->focus(second));
    xdotool({"key", "ctrl+s"});
    ASSERT_TRUE(x_->focus(third));
    xdotool({"key", "ctrl+s"});
    std::vector<fs::path> saved;
    ASSERT_TRUE(eventually([&] { return (saved = saved_messages()).size() == 2; }, 5s))
        << saved.size();
    std::vector<std::string> contents = {read_file(saved[0]), read_file(saved[1])};
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected = {headless_save("\"One\""), headless_save("\"Two\"")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
    EXPECT_TRUE(eventually([&] { return recovery_copies().empty(); }, 5s));
}

// SIGHUP and the display going away are ends too: the recording and the recovery copy are
// written (a transfer is cut where it was).
TEST_F(DesktopWindowTest, HangupAndALostDisplayKeepTheRecordingAndTheMessage) {
    const Headless reference = headless("\"On air\" F8");
    for (const bool display_lost : {false, true}) {
        const fs::path wav = folder_ / "window.wav";
        fs::remove(wav);
        ASSERT_NE(start({"--scale", "1", "--wav", wav.string()},
                        {{"SDL_AUDIODRIVER", "disk"},
                         {"SDL_DISKAUDIOFILE", (folder_ / "device.raw").string()}}),
                  0u)
            << log();
        xdotool({"type", "On air"});
        xdotool({"key", "F8"});
        ASSERT_TRUE(eventually([&] { return title_has(" - sending block 2"); }, 5s))
            << x_->title_of(window_);
        if (display_lost) {
            x_.reset();  // the X server ends
        } else {
            quelm_->signal(SIGHUP);
        }
        const std::optional<int> status = quelm_->wait(3s);
        ASSERT_TRUE(status) << "still running";
        if (display_lost) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << log();
            EXPECT_NE(log().find("connection to the display was lost"), std::string::npos);
        } else {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << log();
        }
        const std::string recorded = wav_samples(wav);
        EXPECT_GT(recorded.size(), 0u);
        EXPECT_TRUE(reference.samples.starts_with(recorded)) << recorded.size();
        EXPECT_EQ(recovery_copy(), headless_save("\"On air\""));
        quelm_.reset();
        fs::remove_all(recovery_folder());
    }
}
// Ctrl+Z and Ctrl+Y in the window, the unsaved mark following the undone state, and Ctrl+C
// then Ctrl+V through the desktop's clipboard; a letter no font has is typed as its base.
TEST_F(DesktopWindowTest, UndoRedoCopyAndPaste) {
    const fs::path file = folder_ / "undo.quelm";
    ASSERT_NE(start({"--scale", "1", file.string()}, {}, "undo.quelm - QUELM editor"), 0u) << log();
    const auto saved_is = [&](const std::string& keys) {
        xdotool({"key", "ctrl+s"});
        const std::string expected = headless_save(keys);
        return eventually([&] { return read_file(file) == expected; }, 5s);
    };
    xdotool({"type", "Hi there"});
    xdotool({"key", "ctrl+z"});  // the second word goes
    EXPECT_TRUE(saved_is("\"Hi \"")) << read_file(file);
    xdotool({"key", "ctrl+y"});
    EXPECT_TRUE(saved_is("\"Hi there\"")) << read_file(file);

    xdotool({"key", "ctrl+c"});
    EXPECT_TRUE(eventually([&] { return title_has("copied 8 characters"); }, 5s))
        << x_->title_of(window_);
    xdotool({"key", "ctrl+v"});
    EXPECT_TRUE(saved_is("\"Hi thereHi there\"")) << read_file(file);
    xdotool({"key", "ctrl+z"});  // the paste is one step
    EXPECT_TRUE(saved_is("\"Hi there\"")) << read_file(file);

    // Redone, the message differs from the file again; undone, it is the file's once more.
    xdotool({"key", "ctrl+shift+z"});
    EXPECT_TRUE(eventually([&] { return title_starts("undo.quelm * - QUELM editor"); }, 5s))
        << x_->title_of(window_);
    xdotool({"key", "ctrl+z"});
    EXPECT_TRUE(eventually([&] { return title_starts("undo.quelm - QUELM editor"); }, 5s))
        << x_->title_of(window_);
    xdotool({"key", "ctrl+z", "ctrl+z", "ctrl+z"});  // the last one finds nothing left
    EXPECT_TRUE(eventually([&] { return title_has("nothing to undo"); }, 5s))
        << x_->title_of(window_);

    xdotool({"type", "\xC3\xA9t\xC3\xA9"});
    EXPECT_TRUE(eventually([&] { return title_has("\xC3\xA9 typed as e"); }, 5s))
        << x_->title_of(window_);
    EXPECT_TRUE(saved_is("\"ete\"")) << read_file(file);
}

// A clipboard of 20,000 characters, handed over in parts as owners hand over a large text (SDL
// alone reads nothing of it): the paste types what fits, as typing the text would, and the note
// says how many characters were not typed.
TEST_F(DesktopWindowTest, ALargeClipboardPastesWhatFits) {
    const fs::path file = folder_ / "paste.quelm";
    ASSERT_NE(start({"--scale", "1", file.string()}, {}, "paste.quelm - QUELM editor"), 0u)
        << log();
    std::string text;
    while (text.size() < 20000) text += "Open 9-5. ";
    text.resize(20000);
    const auto owner = x_->own_clipboard(text, 4000);
    xdotool({"key", "ctrl+v"});
    EXPECT_TRUE(eventually([&] { return title_has(" not typed: no room left"); }, 5s))
        << x_->title_of(window_);
    const std::string title = x_->title_of(window_);
    const std::size_t count_at = title.rfind(" characters not typed");
    ASSERT_NE(count_at, std::string::npos) << title;
    const std::size_t not_typed = std::stoul(title.substr(title.rfind(' ', count_at - 1) + 1));
    EXPECT_GT(not_typed, 19900u) << title;
    xdotool({"key", "ctrl+s"});
    const std::string expected =
        headless_save("\"" + text.substr(0, text.size() - not_typed) + "\"");
    EXPECT_TRUE(eventually([&] { return read_file(file) == expected; }, 5s)) << read_file(file);
}

// A PNG dropped on the window becomes the message, with Shift held it goes in at the cursor, and
// --insert puts one in at the start: each as the headless --load and --insert do.
TEST_F(DesktopWindowTest, DroppedAndInsertedPicturesAreWhatHeadlessLoads) {
    const fs::path logo = folder_ / "logo.png";
    testing_support::write_bytes(
        logo.string(), testing_support::make_png(
                           testing_support::art(
                               20, 7, [](int x, int y) { return y == 0 || y == 6 || x == y * 3; }),
                           testing_support::PngKind::kPalette));
    const auto headless_with = [&](std::vector<std::string> args) {
        const fs::path saved = folder_ / "headless-picture.quelm";
        args.insert(args.begin(), {QUELM_BINARY, "--headless", "--save", saved.string()});
        EXPECT_TRUE(run(args, {}));
        return read_file(saved);
    };
    const fs::path file = folder_ / "sign.quelm";
    const auto save_and_read = [&] {
        xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(
            eventually([&] { return title_starts("sign.quelm - QUELM editor - saved"); }, 5s))
            << x_->title_of(window_);
        return read_file(file);
    };
    ASSERT_NE(start({"--scale", "1", file.string()}, {}, "sign.quelm - QUELM editor"), 0u) << log();
    ASSERT_TRUE(x_->drop_file(window_, logo.string())) << log();
    ASSERT_TRUE(eventually([&] { return title_has("opened logo.png"); }, 5s))
        << x_->title_of(window_);
    EXPECT_EQ(save_and_read(), headless_with({"--load", logo.string()}));
    xdotool({"keydown", "shift"});
    ASSERT_TRUE(x_->drop_file(window_, logo.string())) << log();
    xdotool({"keyup", "shift"});
    ASSERT_TRUE(eventually([&] { return title_has("put logo.png in at the cursor"); }, 5s))
        << x_->title_of(window_);
    EXPECT_EQ(save_and_read(), headless_with({"--load", logo.string(), "--insert", logo.string()}));

    quelm_.reset();
    fs::remove(file);
    ASSERT_NE(start({"--scale", "1", "--insert", logo.string(), file.string()}, {},
                    "sign.quelm * - QUELM editor"),
              0u)
        << log();
    EXPECT_EQ(save_and_read(), headless_with({"--insert", logo.string()}));

    // Text drawn in a BDF font goes in at the start as it does headless.
    const fs::path bdf = folder_ / "test-sans.bdf";
    std::ofstream(bdf) << testing_support::kFixtureBdf;
    quelm_.reset();
    fs::remove(file);
    ASSERT_NE(start({"--scale", "1", "--insert-text", testing_support::kFixtureText, "--font-file",
                     bdf.string(), file.string()},
                    {}, "sign.quelm * - QUELM editor"),
              0u)
        << log();
    EXPECT_EQ(save_and_read(), headless_with({"--insert-text", testing_support::kFixtureText,
                                              "--font-file", bdf.string()}));

    // --load starts the window with the picture.
    quelm_.reset();
    fs::remove(file);
    ASSERT_NE(start({"--scale", "1", "--load", logo.string(), file.string()}, {},
                    "sign.quelm * - QUELM editor"),
              0u)
        << log();
    EXPECT_EQ(save_and_read(), headless_with({"--load", logo.string()}));

    // A message recovered from the last session is not put aside unseen for a picture.
    quelm_.reset();
    fs::create_directories(recovery_folder());
    std::ofstream(recovery_folder() / "earlier.quelm") << headless_save("\"kept\"");
    std::optional<int> status;
    {
        Process quelm({QUELM_BINARY, "--load", logo.string()}, env(), folder_.string(),
                      (folder_ / "refused.log").string());
        status = quelm.wait(10s);
    }
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
    EXPECT_NE(read_file(folder_ / "refused.log").find("recovery copy"), std::string::npos)
        << read_file(folder_ / "refused.log");
    EXPECT_EQ(recovery_copy(), headless_save("\"kept\""));
}
}  // namespace

// Without a display there is no window to open: quelm says so and points to --headless.
TEST(DesktopWithoutDisplay, SuggestsHeadlessAndExits2) {
    const TestFolder folder("quelm-nodisplay");
    ASSERT_TRUE(folder.ok());
    const fs::path output = folder / "out.txt";
    std::optional<int> status;
    {
        Process quelm({QUELM_BINARY},
                      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
                      folder.string(), output.string());
        status = quelm.wait(10s);
    }
    const std::string text = read_file(output);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << text;
    EXPECT_NE(text.find("--headless"), std::string::npos) << text;
}

}  // namespace desktop_test
