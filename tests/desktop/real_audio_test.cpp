// The sound through a real sound server: a private PulseAudio (or PipeWire with its PulseAudio
// layer) with a null sink, its monitor recorded with parecord and compared with what the card
// played. The window's transfers go through SDL's own PulseAudio driver with half the cores
// kept busy, as on a loaded desktop.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/window_files.h"
#include "desktop/x11_display.h"
#include "host/playback/progress_strip.h"
#include "support/loopback_analysis.h"
#include "support/pulse_server.h"
#include "support/test_files.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using desktop_test::eventually;
using desktop_test::kTitle;
using desktop_test::Process;
using desktop_test::run;
using desktop_test::TestFolder;
using desktop_test::XDisplay;
using testing_support::LoopbackReport;
using testing_support::PulseServer;
using testing_support::Samples;

// Half the cores spinning for as long as it lives.
// Whether ALSA's plugin that plays into a PulseAudio server is installed (in any of the
// system's library folders): SDL's ALSA driver is tested through it.
bool have_alsa_pulse_plugin() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/usr/lib", ignored))
        if (fs::exists(entry.path() / "alsa-lib" / "libasound_module_pcm_pulse.so", ignored))
            return true;
    return false;
}

// How many transfers a load test makes: QUELM_TRANSFERS when given (to measure), else `usual`.
int transfers_asked(int usual) {
    const char* asked = std::getenv("QUELM_TRANSFERS");
    return asked && std::atoi(asked) > 0 ? std::atoi(asked) : usual;
}

class BusyCores {
  public:
    BusyCores() {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency() / 2);
        for (unsigned i = 0; i < count; ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

class RealAudioTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = PulseServer::missing_programs();
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(folder_.ok());
    }
    void TearDown() override {
        quelm_.reset();
        x_.reset();
    }

    // The headless WAV of the keys `keys`.
    fs::path headless_wav(const std::string& keys) {
        const fs::path script = folder_ / "keys.txt", wav = folder_ / "headless.wav";
        std::ofstream(script) << keys;
        EXPECT_TRUE(run(
            {QUELM_BINARY, "--headless", "--keys", script.string(), "--wav", wav.string()}, {}));
        return wav;
    }

    Samples samples_of(const fs::path& path) {
        Samples samples;
        std::string error;
        EXPECT_TRUE(testing_support::read_samples(path, samples, error)) << error;
        return samples;
    }

    // Starts the window on a private display, its sound through SDL's PulseAudio driver into
    // `server`; false when the window did not come.
    bool start_window(PulseServer& server, const std::vector<std::string>& args = {},
                      const std::string& driver = "pulseaudio") {
        if (!desktop_test::have_program("Xvfb") || !desktop_test::have_program("xdotool"))
            return false;
        x_ = std::make_unique<XDisplay>();
        if (!x_->ok()) return false;
        env_ = server.environment();
        env_["DISPLAY"] = x_->name();
        env_["SDL_VIDEODRIVER"] = "x11";
        env_["WAYLAND_DISPLAY"] = "";
        env_["SDL_AUDIODRIVER"] = driver;
        std::vector<std::string> command = {QUELM_BINARY, "--scale", "1"};
        command.insert(command.end(), args.begin(), args.end());
        quelm_.emplace(command, env_, folder_.string(), (folder_ / "quelm.log").string());
        std::vector<unsigned long> windows;
        eventually([&] { return !(windows = x_->windows_titled(kTitle)).empty(); }, 10s);
        if (windows.empty()) return false;
        window_ = windows.front();
        return x_->focus(window_);
    }

    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_TRUE(run(args, env_)) << "xdotool failed: " << args[1];
    }
    // The program's part of the title, after the message's name when there is one.
    std::string title() {
        const std::string full = x_->title_of(window_);
        const std::size_t at = full.find(kTitle);
        return at == std::string::npos ? full : full.substr(at);
    }
    bool sending() { return title().starts_with(std::string(kTitle) + " - sending block"); }
    std::string log() {
        std::ifstream file(folder_ / "quelm.log");
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // F8 in the window, recorded from the monitor until the transfer is over (Esc during block
    // `abort_after_block`, counted from 1, if given) and the output has had time to settle.
    fs::path record_transfer(PulseServer& server, const std::string& name,
                             std::optional<int> abort_after_block = {}) {
        const fs::path recording = folder_ / (name + ".wav");
        EXPECT_TRUE(server.start_recording(recording)) << server.log();
        xdotool({"key", "F8"});
        EXPECT_TRUE(eventually([&] { return sending(); }, 5s)) << title() << log();
        if (abort_after_block) {
            const std::string block =
                std::string(kTitle) + " - sending block " + std::to_string(*abort_after_block);
            EXPECT_TRUE(eventually([&] { return title().starts_with(block); }, 20s)) << title();
            std::this_thread::sleep_for(300ms);
            xdotool({"key", "Escape"});
        }
        EXPECT_TRUE(eventually([&] { return !sending(); }, 40s)) << title();
        std::this_thread::sleep_for(400ms);
        EXPECT_TRUE(server.stop_recording());
        return recording;
    }

    // Transfers of the window's message, one after another (QUELM_TRANSFERS of them, 3 unless
    // given), each recorded and checked whole against `reference`, its leader at least
    // `least_leader_ms` long.
    void expect_transfers_whole(PulseServer& server, const Samples& reference,
                                const std::string& name, int least_leader_ms = 0) {
        for (int transfer = 1; transfer <= transfers_asked(3); ++transfer) {
            const fs::path recording = record_transfer(server, name + std::to_string(transfer));
            const LoopbackReport report =
                testing_support::analyse_loopback(samples_of(recording), reference);
            SCOPED_TRACE("transfer " + std::to_string(transfer) + ":\n" +
                         testing_support::report_lines(report));
            EXPECT_EQ(report.blocks_good, 12);
            EXPECT_TRUE(report.same_sign);
            EXPECT_EQ(report.zero_runs, 0);
            EXPECT_GE(report.leader_ms, least_leader_ms);
            std::this_thread::sleep_for(1500ms);  // long enough for the window to let the device go
        }
    }

    TestFolder folder_{"quelm-audio"};
    std::unique_ptr<XDisplay> x_;
    std::map<std::string, std::string> env_;
    std::optional<Process> quelm_;
    unsigned long window_ = 0;
};

// The window's sound through each server that speaks the PulseAudio protocol and starts here.
class RealAudioServerTest : public RealAudioTest,
                            public testing::WithParamInterface<testing_support::SoundServer> {
  protected:
    // The private server of the test's kind, or null with `skip_reason_` where that kind
    // cannot run here (PipeWire may not start in every container; PulseAudio must).
    std::unique_ptr<PulseServer> start_server() {
        skip_reason_ = PulseServer::missing_programs(GetParam());
        if (!skip_reason_.empty()) return nullptr;
        auto server = std::make_unique<PulseServer>(GetParam());
        if (!server->ok() && GetParam() == testing_support::SoundServer::kPipeWire) {
            skip_reason_ = "PipeWire does not start here: " + server->error();
            return nullptr;
        }
        return server;
    }
    std::string skip_reason_;
};

// The server itself: a headless WAV played into the sink with paplay comes out of the monitor
// whole, so what the window tests find is the window's doing.
TEST_F(RealAudioTest, HeadlessWavThroughThePrivateServerDecodes) {
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const fs::path wav = headless_wav("\"Hi\" F8"), recorded = folder_ / "recorded.wav";
    ASSERT_TRUE(server.start_recording(recorded));
    ASSERT_TRUE(server.play(wav)) << server.log();
    ASSERT_TRUE(server.stop_recording());
    const LoopbackReport report =
        testing_support::analyse_loopback(samples_of(recorded), samples_of(wav));
    EXPECT_TRUE(report.same_sign) << testing_support::report_lines(report);
}

// The headless editor plays from a pipe through SDL's PulseAudio driver, with no window: the
// monitor decodes all twelve blocks to the headless sign, its --wav is the plain headless WAV,
// and it ends (status 0) only once the sound is over, saying nothing on a standard error that
// is no terminal.
TEST_F(RealAudioTest, HeadlessPlayFromAPipeArrivesWhole) {
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const fs::path wav = headless_wav("F2 \"OPEN\" F8"), recorded = folder_ / "recorded.wav",
                   played = folder_ / "played.wav";
    std::map<std::string, std::string> env = server.environment();
    env["SDL_AUDIODRIVER"] = "pulseaudio";
    ASSERT_TRUE(server.start_recording(recorded));
    std::optional<int> status;
    {
        Process quelm(
            {"sh", "-c", "echo 'F2 \"OPEN\" F8' | \"$0\" --headless --keys - --play --wav \"$1\"",
             QUELM_BINARY, played.string()},
            env, folder_.string(), (folder_ / "quelm.log").string());
        status = quelm.wait(60s);
    }
    ASSERT_TRUE(server.stop_recording());
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << log();
    EXPECT_EQ(log(), "") << "progress or chatter on a standard error that is no terminal";
    EXPECT_EQ(testing_support::read_file(played.string()),
              testing_support::read_file(wav.string()));
    const LoopbackReport report =
        testing_support::analyse_loopback(samples_of(recorded), samples_of(wav));
    SCOPED_TRACE(testing_support::report_lines(report));
    EXPECT_EQ(report.blocks_good, 12);
    EXPECT_TRUE(report.same_sign);
    EXPECT_EQ(report.zero_runs, 0);
    EXPECT_LT(report.unsettled_after_ms, 1000) << "the run ended before the sound did";
}

// A server that hangs in a --play transfer: the run says so and ends within about a second,
// without waiting for the server.
TEST_F(RealAudioTest, HeadlessPlayNoticesAStalledServerWithinASecond) {
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    std::map<std::string, std::string> env = server.environment();
    env["SDL_AUDIODRIVER"] = "pulseaudio";
    const std::string quelm_play =
        testing_support::quoted(QUELM_BINARY) + " --headless --keys - --play";
    Process quelm({"script", "-qec", "echo F8 | " + quelm_play, "/dev/null"}, env, folder_.string(),
                  (folder_ / "quelm.log").string());
    ASSERT_TRUE(
        eventually([&] { return log().find("sending block 2 of 12") != std::string::npos; }, 20s))
        << log();
    server.pause_server();
    const auto paused = std::chrono::steady_clock::now();
    const std::optional<int> status = quelm.wait(10s);
    const auto took = std::chrono::steady_clock::now() - paused;
    server.resume_server();
    ASSERT_TRUE(status) << log();
    EXPECT_LT(took, 2s);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << log();
    EXPECT_NE(log().find("transfer 1 was not sent whole: the sound output was lost in block 2"),
              std::string::npos)
        << log();
}

// A window started before its sound server says there is no output, and picks up the server
// once it starts: the next transfer is heard.
TEST_F(RealAudioTest, ASoundServerThatStartsAfterTheWindowIsPickedUp) {
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    server.kill_server();
    if (!start_window(server)) GTEST_SKIP() << "needs Xvfb and xdotool";
    EXPECT_NE(log().find("quelm: no sound output ("), std::string::npos) << log();
    ASSERT_TRUE(server.restart()) << server.error();
    EXPECT_TRUE(eventually(
        [&] { return title().find("a sound output is there now") != std::string::npos; }, 10s))
        << title() << log();
    const Samples reference = samples_of(headless_wav("\"Hi\" F8"));
    xdotool({"type", "Hi"});
    const LoopbackReport report =
        testing_support::analyse_loopback(samples_of(record_transfer(server, "later")), reference);
    SCOPED_TRACE(testing_support::report_lines(report));
    EXPECT_TRUE(report.same_sign);
}

// No sound server: --play is refused with the reason, status 1. A server that goes away during
// the transfer: status 1, naming the transfer and the block, and on a terminal the progress
// showed until then.
TEST_F(RealAudioTest, HeadlessPlayWithoutOrLosingItsOutputExits1) {
    std::map<std::string, std::string> nowhere = {
        {"SDL_AUDIODRIVER", "pulseaudio"},
        {"PULSE_SERVER", "unix:" + (folder_ / "no-server").string()},
        {"XDG_RUNTIME_DIR", folder_.string()}};
    const std::string quelm_play =
        testing_support::quoted(QUELM_BINARY) + " --headless --keys - --play";
    std::optional<int> status;
    {
        Process quelm({"sh", "-c", "echo F8 | " + quelm_play}, nowhere, folder_.string(),
                      (folder_ / "quelm.log").string());
        status = quelm.wait(20s);
    }
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << log();
    EXPECT_NE(log().find("--play: no sound output"), std::string::npos) << log();

    auto server = std::make_unique<PulseServer>();
    ASSERT_TRUE(server->ok()) << server->error();
    std::map<std::string, std::string> env = server->environment();
    env["SDL_AUDIODRIVER"] = "pulseaudio";
    // On a terminal (script(1) gives it one), the progress shows on standard error.
    Process quelm({"script", "-qec", "echo F8 | " + quelm_play, "/dev/null"}, env, folder_.string(),
                  (folder_ / "quelm.log").string());
    ASSERT_TRUE(
        eventually([&] { return log().find("sending block 3 of 12") != std::string::npos; }, 20s))
        << log();
    server.reset();
    status = quelm.wait(20s);
    ASSERT_TRUE(status) << log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << log();
    EXPECT_NE(log().find("transfer 1 was not sent whole: the sound output was lost in block"),
              std::string::npos)
        << log();
}

// Three transfers in a row from the window, under load, with the device let go and taken back
// between them: each decodes whole to the headless sign, with no digital zero from block 0's
// leader to the last block's end and the leader whole.
TEST_P(RealAudioServerTest, TransfersFromTheWindowArriveWhole) {
    const std::unique_ptr<PulseServer> started = start_server();
    if (!started) GTEST_SKIP() << skip_reason_;
    PulseServer& server = *started;
    ASSERT_TRUE(server.ok()) << server.error();
    const Samples reference = samples_of(headless_wav("\"Hi\" F8"));
    ASSERT_TRUE(start_window(server)) << log();
    xdotool({"type", "Hi"});
    BusyCores load;
    expect_transfers_whole(server, reference, "transfer", 175);
}

// The same through SDL's ALSA driver, which reaches the server through ALSA's PulseAudio plugin
// (the way a machine with no sound server of its own in SDL's list is heard), under load.
TEST_F(RealAudioTest, TransfersThroughTheAlsaDriverArriveWhole) {
    if (!have_alsa_pulse_plugin())
        GTEST_SKIP() << "needs ALSA's PulseAudio plugin (Debian package libasound2-plugins)";
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const Samples reference = samples_of(headless_wav("\"Hi\" F8"));
    ASSERT_TRUE(start_window(server, {}, "alsa")) << log();
    xdotool({"type", "Hi"});
    BusyCores load;
    expect_transfers_whole(server, reference, "alsa");
}

// The same through SDL's own PipeWire driver (not PipeWire's PulseAudio layer), which must
// answer the server's graph every cycle (about 10 ms here, for the recorder's latency), with
// half the cores loaded. QUELM_TRANSFERS sets how many transfers (3 unless given).
TEST_F(RealAudioTest, TransfersThroughThePipeWireDriverArriveWhole) {
    if (const std::string missing =
            PulseServer::missing_programs(testing_support::SoundServer::kPipeWire);
        !missing.empty())
        GTEST_SKIP() << missing;
    PulseServer server(testing_support::SoundServer::kPipeWire);
    if (!server.ok()) GTEST_SKIP() << "PipeWire does not start here: " << server.error();
    const Samples reference = samples_of(headless_wav("\"Hi\" F8"));
    ASSERT_TRUE(start_window(server, {}, "pipewire")) << log();
    xdotool({"type", "Hi"});
    BusyCores load;
    expect_transfers_whole(server, reference, "native");
}

// Esc during a block: the sound stops and the output comes to rest at silence, holding no
// level, and nothing on the way there is digital zero from the server.
TEST_P(RealAudioServerTest, EscLeavesTheOutputAtRest) {
    const std::unique_ptr<PulseServer> started = start_server();
    if (!started) GTEST_SKIP() << skip_reason_;
    PulseServer& server = *started;
    ASSERT_TRUE(server.ok()) << server.error();
    const fs::path played = folder_ / "played.wav";
    ASSERT_TRUE(start_window(server, {"--wav", played.string()})) << log();
    xdotool({"type", "Hi"});
    const fs::path recording = record_transfer(server, "aborted", 2);
    xdotool({"key", "F9"});
    xdotool({"type", "y"});
    const std::optional<int> status = quelm_->wait(5s);
    ASSERT_TRUE(status) << log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << log();
    const LoopbackReport report =
        testing_support::analyse_loopback(samples_of(recording), samples_of(played));
    SCOPED_TRACE(testing_support::report_lines(report));
    EXPECT_GE(report.blocks_good, 1);
    EXPECT_EQ(report.zero_runs, 0);
    EXPECT_EQ(report.rest_level, 0) << "a level is held after the abort";
}

// The server goes away during a transfer (killed, as in a crash): within a second the title
// and the strip say so, which blocks were sent and what to try; the transfer ends as aborted and
// the editor goes on. F8 while the server is gone says so at once. When the server is back the
// window finds it by itself, and the next transfer is heard.
TEST_P(RealAudioServerTest, LostServerIsSaidAndSoundComesBack) {
    const std::unique_ptr<PulseServer> started = start_server();
    if (!started) GTEST_SKIP() << skip_reason_;
    PulseServer& server = *started;
    ASSERT_TRUE(server.ok()) << server.error();
    const Samples reference = samples_of(headless_wav("\"Hi\" F8"));
    ASSERT_TRUE(start_window(server)) << log();
    xdotool({"type", "Hi"});
    xdotool({"key", "F8"});
    const std::string block_2 = std::string(kTitle) + " - sending block 2";
    ASSERT_TRUE(eventually([&] { return title().starts_with(block_2); }, 10s)) << title();
    server.kill_server();
    const auto killed = std::chrono::steady_clock::now();
    const auto says_lost = [&] { return title().find("no sound output") != std::string::npos; };
    ASSERT_TRUE(eventually(says_lost, 5s)) << title() << log();
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 1s);
    const std::string said = title();
    EXPECT_NE(said.find("stopped at block 2 of 12 (block 1 sent)"), std::string::npos) << said;
    EXPECT_NE(said.find("start the sound server again"), std::string::npos) << said;
    const host::playback::TransferOutcome lost{.sent = false, .block = 2, .output_lost = true};
    EXPECT_TRUE(eventually(
        [&] {
            return desktop_test::window_strip_is(x_->capture(window_),
                                                 host::playback::draw_outcome_strip(lost));
        },
        2s));
    EXPECT_NE(log().find("quelm: no sound output"), std::string::npos) << log();

    // The editor goes on; F8 with no server says so, with no block sent.
    xdotool({"type", "!"});
    xdotool({"key", "BackSpace"});
    xdotool({"key", "F8"});
    EXPECT_TRUE(eventually(
        [&] {
            return title().find("stopped at block 1 of 12 (no block sent)") != std::string::npos;
        },
        8s))
        << title();

    ASSERT_TRUE(server.restart()) << server.error();
    EXPECT_TRUE(eventually(
        [&] { return title().find("the sound output is back") != std::string::npos; }, 10s))
        << title();
    // Sound again: the first blocks arrive whole (the transfer is cut short in block 6, after
    // the title has shown the note for its four seconds).
    const LoopbackReport report = testing_support::analyse_loopback(
        samples_of(record_transfer(server, "back", 6)), reference);
    SCOPED_TRACE(testing_support::report_lines(report));
    EXPECT_GE(report.blocks_good, 5);
    EXPECT_EQ(report.zero_runs, 0);
}

// A server that stops where it is (a hang, not an exit) stalls the output: the window says so
// within about a second, and once the server goes on, that the output is back.
TEST_P(RealAudioServerTest, AStalledOutputIsSaidAndSoIsItsReturn) {
    const std::unique_ptr<PulseServer> started = start_server();
    if (!started) GTEST_SKIP() << skip_reason_;
    PulseServer& server = *started;
    ASSERT_TRUE(start_window(server)) << log();
    xdotool({"type", "Hi"});
    xdotool({"key", "F8"});
    const std::string block_2 = std::string(kTitle) + " - sending block 2";
    ASSERT_TRUE(eventually([&] { return title().starts_with(block_2); }, 10s)) << title();
    server.pause_server();
    const auto paused = std::chrono::steady_clock::now();
    const bool said =
        eventually([&] { return title().find("no sound output") != std::string::npos; }, 5s);
    const auto took = std::chrono::steady_clock::now() - paused;
    std::this_thread::sleep_for(1s);
    server.resume_server();
    ASSERT_TRUE(said) << title() << log();
    EXPECT_LT(took, 1500ms);
    EXPECT_TRUE(eventually(
        [&] { return title().find("the sound output is back") != std::string::npos; }, 5s))
        << title() << log();
}

INSTANTIATE_TEST_SUITE_P(Servers, RealAudioServerTest,
                         testing::Values(testing_support::SoundServer::kPulseAudio,
                                         testing_support::SoundServer::kPipeWire),
                         [](const testing::TestParamInfo<testing_support::SoundServer>& info) {
                             return info.param == testing_support::SoundServer::kPulseAudio
                                        ? "PulseAudio"
                                        : "PipeWirePulse";
                         });

}  // namespace

namespace desktop_test {
namespace {

// No sound output: one line on the terminal says so and what to try, the title says it too,
// and nothing the audio libraries print on the way gets there.
TEST(DesktopWithoutSound, SaysSoOnceInTheTerminalAndTheTitle) {
    if (!have_program("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    XDisplay x;
    ASSERT_TRUE(x.ok());
    const TestFolder folder("quelm-nosound");
    ASSERT_TRUE(folder.ok());
    const fs::path no_config = folder / "empty.conf", output = folder / "out";
    std::ofstream(no_config).close();  // ALSA with no device at all, and its complaint about it
    Process quelm({QUELM_BINARY, "--scale", "1"},
                  {{"DISPLAY", x.name()},
                   {"SDL_VIDEODRIVER", "x11"},
                   {"SDL_AUDIODRIVER", "alsa"},
                   {"ALSA_CONFIG_PATH", no_config.string()}},
                  folder.string(), output.string());
    std::vector<unsigned long> windows;
    EXPECT_TRUE(eventually(
        [&] {
            return !(windows =
                         x.windows_titled(std::string(kTitle) + " - no sound output: start "
                                                                "a sound server and quelm picks "
                                                                "it up"))
                        .empty();
        },
        10s));
    quelm.signal(SIGTERM);
    quelm.wait(5s);
    std::ifstream file(output);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_TRUE(text.starts_with("quelm: no sound output (SDL's alsa audio driver: ")) << text;
    // Another driver may be suggested, never the one that failed.
    const std::size_t others = text.find("SDL_AUDIODRIVER (");
    if (others != std::string::npos) {
        EXPECT_EQ(text.find("alsa", others), std::string::npos) << text;
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
}

}  // namespace
}  // namespace desktop_test
