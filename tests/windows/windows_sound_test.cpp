// The Windows edition's sound under Wine: the window's transfers through SDL's Windows audio,
// Wine's PulseAudio driver and a private PulseAudio server's null sink, whose monitor is
// recorded and compared with what the card played, as the Linux window's are.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/window_files.h"
#include "desktop/x11_display.h"
#include "support/loopback_analysis.h"
#include "support/pulse_server.h"
#include "support/test_files.h"
#include "windows/wine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_test::TestFolder;
using desktop_test::XDisplay;
using testing_support::LoopbackReport;
using testing_support::PulseServer;
using windows_test::Wine;

constexpr int kWinePulseLatencyMs = 200;

class WindowsEditionRealAudioTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string missing = Wine::missing();
        if (missing.empty()) missing = PulseServer::missing_programs();
        for (const char* program : {"Xvfb", "xdotool"})
            if (missing.empty() && !desktop_test::have_program(program))
                missing = std::string("needs ") + program;
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(folder_.ok());
        wine_.end_programs();
        // The prefix's %LOCALAPPDATA%, shared with the window tests (ctest runs them one at a
        // time): a recovery copy of another test's would be recovered, and its note would hide
        // the transfer's progress in the title.
        for (const auto& entry : fs::directory_iterator(wine_.drive_c() / "users"))
            if (fs::exists(entry.path() / "AppData" / "Local"))
                recovery_ = entry.path() / "AppData" / "Local" / "quelm" / "recovery";
        ASSERT_FALSE(recovery_.empty());
        fs::remove_all(recovery_);
        server_.emplace();
        ASSERT_TRUE(server_->ok()) << server_->error();
        x_.emplace();
        ASSERT_TRUE(x_->ok());
        std::map<std::string, std::string> extra = server_->environment();
        extra["DISPLAY"] = x_->name();
        // Wine's PulseAudio driver gives its stream three periods of buffer, and a period is
        // the server's smallest request, 10 ms, unless libpulse is told to ask for more: SDL's
        // WASAPI audio keeps Wine's buffer no fuller than two periods, so one late wake of
        // Wine's audio thread or of SDL's empties the stream, and Wine then writes 25 ms of
        // digital zero into it. With 200 ms asked the period is 20 ms and the stream holds
        // about 95 ms (README: the Windows edition under Wine).
        extra["PULSE_LATENCY_MSEC"] = std::to_string(kWinePulseLatencyMs);
        env_ = wine_.environment(extra);
        quelm_.emplace(
            std::vector<std::string>{"wine", (Wine::build_folder() / "quelm.exe").string(),
                                     "--scale", "1", "--wav",
                                     Wine::windows_path(folder_ / "played.wav")},
            env_, folder_.string(), (folder_ / "quelm.log").string());
        std::vector<unsigned long> windows;
        desktop_test::eventually(
            [&] { return !(windows = x_->windows_titled(desktop_test::kTitle)).empty(); }, 30s);
        ASSERT_FALSE(windows.empty()) << log();
        window_ = windows.front();
        ASSERT_TRUE(x_->focus(window_));
    }
    void TearDown() override {
        quelm_.reset();
        x_.reset();
        server_.reset();
        wine_.end_programs();
        if (!recovery_.empty()) fs::remove_all(recovery_);
    }

    std::string log() const { return testing_support::read_file((folder_ / "quelm.log").string()); }
    std::string title() {
        const std::string full = x_->title_of(window_);
        const std::size_t at = full.find(desktop_test::kTitle);
        return at == std::string::npos ? full : full.substr(at);
    }
    bool sending() {
        return title().starts_with(std::string(desktop_test::kTitle) + " - sending block");
    }
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_TRUE(desktop_test::run(args, {{"DISPLAY", x_->name()}})) << args[1];
    }

    // F8 in the window, recorded from the monitor until the transfer is over (Esc during block
    // `abort_after_block`, counted from 1, if given) and the output has settled.
    fs::path record_transfer(const std::string& name, std::optional<int> abort_after_block = {}) {
        const fs::path recording = folder_ / (name + ".wav");
        EXPECT_TRUE(server_->start_recording(recording)) << server_->log();
        xdotool({"key", "F8"});
        EXPECT_TRUE(desktop_test::eventually([&] { return sending(); }, 10s)) << title() << log();
        if (abort_after_block) {
            const std::string block = std::string(desktop_test::kTitle) + " - sending block " +
                                      std::to_string(*abort_after_block);
            EXPECT_TRUE(desktop_test::eventually([&] { return title().starts_with(block); }, 20s));
            std::this_thread::sleep_for(300ms);
            xdotool({"key", "Escape"});
        }
        EXPECT_TRUE(desktop_test::eventually([&] { return !sending(); }, 40s)) << title();
        std::this_thread::sleep_for(1500ms);  // what the sound stack still holds, and the rest
        EXPECT_TRUE(server_->stop_recording());
        return recording;
    }

    // Ends the editor with F9, Y; the card's --wav is then complete.
    fs::path quit() {
        xdotool({"key", "F9"});
        xdotool({"type", "y"});
        EXPECT_TRUE(quelm_->wait(10s)) << log();
        return folder_ / "played.wav";
    }

    testing_support::Samples samples_of(const fs::path& path) {
        testing_support::Samples samples;
        std::string error;
        EXPECT_TRUE(testing_support::read_samples(path, samples, error)) << error;
        return samples;
    }

    TestFolder folder_{"quelm-windows-audio"};
    Wine wine_{Wine::Prefix::kWindows};
    std::optional<PulseServer> server_;
    std::optional<XDisplay> x_;
    std::map<std::string, std::string> env_;
    std::optional<desktop_test::Process> quelm_;
    unsigned long window_ = 0;
    fs::path recovery_;
};

// A transfer from the window arrives whole: the monitor's recording decodes 12 of 12 blocks with
// the editor's columns (the card's own WAV is the reference), with no digital zero inside it.
TEST_F(WindowsEditionRealAudioTest, TransferFromTheWindowArrivesWhole) {
    xdotool({"key", "F2"});
    xdotool({"type", "WINE 8"});
    const fs::path recording = record_transfer("whole");
    const fs::path played = quit();
    const LoopbackReport report =
        testing_support::analyse_loopback(samples_of(recording), samples_of(played));
    SCOPED_TRACE(testing_support::report_lines(report));
    EXPECT_EQ(report.reference_blocks, 12);
    EXPECT_EQ(report.blocks_good, 12);
    EXPECT_TRUE(report.same_sign);
    EXPECT_EQ(report.zero_runs, 0);
}

// Esc during a block: the sound stops and the output comes to rest at silence within the Linux
// window's budget, holding no level, with no digital zero on the way.
TEST_F(WindowsEditionRealAudioTest, EscLeavesTheOutputAtRest) {
    xdotool({"type", "Hi"});
    const fs::path recording = record_transfer("aborted", 2);
    const fs::path played = quit();
    const LoopbackReport report =
        testing_support::analyse_loopback(samples_of(recording), samples_of(played));
    SCOPED_TRACE(testing_support::report_lines(report));
    EXPECT_GE(report.blocks_good, 1);
    EXPECT_EQ(report.zero_runs, 0);
    EXPECT_EQ(report.rest_level, 0) << "a level is held after the abort";
    EXPECT_LT(report.unsettled_after_ms, 1000);
}

}  // namespace
