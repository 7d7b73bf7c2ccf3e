// quelm-decode --listen on a real sound server: a private PulseAudio with a null sink, a
// headless WAV played into the sink with paplay, and the receiver listening to its monitor.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "decode/recordings.h"
#include "decode/signal_synth.h"
#include "support/pulse_server.h"
#include "support/test_files.h"

namespace {

using testing_support::count_of;
using testing_support::read_file;

using namespace std::chrono_literals;
using testing_support::PulseServer;
constexpr size_t npos = std::string::npos;

// The receiver's environment on the private server: SDL's audio through PulseAudio.
std::map<std::string, std::string> listen_environment(const PulseServer& server) {
    std::map<std::string, std::string> env = server.environment();
    env["SDL_AUDIODRIVER"] = "pulseaudio";
    return env;
}

// Waits until a capture stream is connected to the server, or the listener has ended.
bool wait_until_capturing(PulseServer& server, testing_support::Process& listener) {
    return testing_support::eventually(
        [&] {
            const auto streams = server.client({"pactl", "list", "short", "source-outputs"}, 2s);
            return !listener.running() || (streams && !streams->empty());
        },
        15s);
}

TEST(Listen, HearsAllTwelveBlocksThroughAPrivateSoundServerAndEndsByItself) {
    if (const std::string missing = PulseServer::missing_programs(); !missing.empty())
        GTEST_SKIP() << missing;
    const recordings::Source& source = recordings::from_editor();
    ASSERT_TRUE(source.unavailable.empty()) << source.unavailable;
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();

    const std::string out = (server.folder() / "listen.out").string();
    testing_support::Process listener(
        {QUELM_DECODE_BINARY, "--json", "--listen", "--device", server.monitor()},
        listen_environment(server), server.folder().string(), out);
    // Play once the receiver's capture stream is connected to the monitor.
    ASSERT_TRUE(wait_until_capturing(server, listener));
    ASSERT_TRUE(listener.running()) << read_file(out);
    ASSERT_TRUE(server.play(source.wav)) << server.log();

    // The last block ends it: no signal, no end of input.
    const std::optional<int> status = listener.wait(20s);
    const std::string report = read_file(out);
    ASSERT_TRUE(status.has_value()) << "still listening after the last block:\n" << report;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << report;
    EXPECT_EQ(count_of(report, "{\"type\": \"block\", "), 12u) << report;
    EXPECT_EQ(count_of(report, "\"status\": \"ok\""), 12u) << report;
    // One carrier from the first block to the last, before the first block and after the last.
    EXPECT_EQ(count_of(report, "{\"type\": \"carrier\", \"state\": \"start\""), 1u) << report;
    EXPECT_EQ(count_of(report, "{\"type\": \"carrier\", \"state\": \"end\""), 1u) << report;
    EXPECT_LT(report.find("\"state\": \"start\""), report.find("{\"type\": \"block\""));
    EXPECT_GT(report.find("\"state\": \"end\""), report.rfind("{\"type\": \"block\""));
    EXPECT_NE(
        report.find("{\"type\": \"summary\", \"file\": \"" + server.monitor() + "\", \"rate\": "),
        npos)
        << report;
    EXPECT_NE(report.find("\"complete\": true, \"missing\": []"), npos) << report;
    // The columns heard are the ones on the editor's screen.
    for (int b = 0; b < 12; ++b) {
        std::string columns = "\"columns\": [";
        for (int c = 0; c < 24; ++c)
            columns += (c ? ", " : "") + std::to_string(source.expected[24 * b + c]);
        EXPECT_NE(report.find(columns + "]}"), npos) << "block " << b;
    }
}

TEST(Listen, OnATerminalAMeterShowsTheLevelAndWhetherTonesAreHeard) {
    if (const std::string missing = PulseServer::missing_programs(); !missing.empty())
        GTEST_SKIP() << missing;
    if (!testing_support::have_program("script")) GTEST_SKIP() << "needs script (util-linux)";
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    // Blocks 0 to 2, then the last block, which ends the listening.
    const synth::Message message = synth::test_message();
    std::vector<uint8_t> samples = synth::message_samples(message, 3);
    const std::vector<uint8_t> last = synth::message_samples(message, 1, 11);
    samples.insert(samples.end(), last.begin(), last.end());
    const std::string wav = (server.folder() / "four.wav").string();
    ASSERT_TRUE(synth::write_wav_u8(wav, samples));

    const std::string out = (server.folder() / "terminal.out").string();
    // script(1) gives the receiver a terminal for its standard error (and output).
    testing_support::Process listener(
        {"script", "-qfec",
         std::string(QUELM_DECODE_BINARY) + " --listen --device " + server.monitor(), "/dev/null"},
        listen_environment(server), server.folder().string(), out);
    // Play once the meter has shown the quiet monitor, so both of its states are seen.
    ASSERT_TRUE(testing_support::eventually(
        [&] { return !listener.running() || read_file(out).find(" dBFS  no tones") != npos; }, 15s))
        << read_file(out);
    ASSERT_TRUE(listener.running()) << read_file(out);
    ASSERT_TRUE(server.play(wav)) << server.log();
    const std::optional<int> status = listener.wait(20s);
    const std::string terminal = read_file(out);
    ASSERT_TRUE(status.has_value()) << terminal;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << terminal;  // 8 missing
    EXPECT_NE(terminal.find(" dBFS  tones heard"), npos) << terminal;
    EXPECT_NE(terminal.find("incomplete: no good block 3, 4, 5, 6, 7, 8, 9, 10"), npos) << terminal;
}

TEST(Listen, AnInputThatCannotBeOpenedIsNamed) {
    if (const std::string missing = PulseServer::missing_programs(); !missing.empty())
        GTEST_SKIP() << missing;
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const std::string out = (server.folder() / "listen.out").string();
    testing_support::Process listener(
        {QUELM_DECODE_BINARY, "--listen", "--device", "no_such_input"}, listen_environment(server),
        server.folder().string(), out);
    const std::optional<int> status = listener.wait(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << read_file(out);
    EXPECT_NE(read_file(out).find("quelm-decode: audio input 'no_such_input' cannot be opened"),
              npos)
        << read_file(out);
}

// On a sound server, --list-devices names the monitors of its outputs (what a user records a
// transfer from) with their descriptions, and --device takes a description as well as a name;
// the receiver listening there ends on SIGHUP with its summary.
void lists_monitors_and_takes_descriptions(testing_support::SoundServer kind) {
    if (const std::string missing = PulseServer::missing_programs(kind); !missing.empty())
        GTEST_SKIP() << missing;
    PulseServer server(kind);
    ASSERT_TRUE(server.ok()) << server.error();
    const std::string list_out = (server.folder() / "list.out").string();
    testing_support::Process lister({QUELM_DECODE_BINARY, "--list-devices"},
                                    listen_environment(server), server.folder().string(), list_out);
    const std::optional<int> listed = lister.wait(20s);
    ASSERT_TRUE(listed.has_value());
    const std::string list = read_file(list_out);
    EXPECT_TRUE(WIFEXITED(*listed) && WEXITSTATUS(*listed) == 0) << list;
    const std::string line_start = server.monitor() + "\t";
    const size_t at = list.find(line_start);
    ASSERT_NE(at, npos) << list;
    const size_t end = list.find(" (what this output plays)", at);
    ASSERT_NE(end, npos) << list;
    const std::string description =
        list.substr(at + line_start.size(), end - at - line_start.size());
    EXPECT_NE(description.find("Monitor of"), npos) << list;

    const std::string out = (server.folder() / "listen.out").string();
    testing_support::Process listener({QUELM_DECODE_BINARY, "--listen", "--device", description},
                                      listen_environment(server), server.folder().string(), out);
    ASSERT_TRUE(wait_until_capturing(server, listener));
    ASSERT_TRUE(listener.running()) << read_file(out);
    listener.signal(SIGHUP);
    const std::optional<int> status = listener.wait(10s);
    ASSERT_TRUE(status.has_value()) << "still listening after SIGHUP";
    // A silent monitor: nothing was heard, which has its own exit status.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3) << read_file(out);
    EXPECT_NE(read_file(out).find("no signal found"), npos) << read_file(out);
    EXPECT_NE(read_file(out).find("quelm-decode: ended by SIGHUP"), npos) << read_file(out);
}

TEST(Listen, TheMonitorsOfOutputsAreListedAndTakenByTheirDescriptions) {
    lists_monitors_and_takes_descriptions(testing_support::SoundServer::kPulseAudio);
}

TEST(Listen, ThroughPipeWireTheMonitorsAreListedAndTakenByTheirDescriptionsToo) {
    lists_monitors_and_takes_descriptions(testing_support::SoundServer::kPipeWire);
}

// Waits until `text` is in the file at `path`; how long that took, or nullopt after `timeout`.
std::optional<std::chrono::milliseconds> time_until_said(const std::string& path,
                                                         const std::string& text,
                                                         std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    if (!testing_support::eventually([&] { return read_file(path).find(text) != npos; }, timeout))
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// A sound server that goes away (killed) or stalls (stopped) under --listen: said within a
// second, and --listen ends with its own status 4, the report saying the input was lost, never
// that silence was heard, and the --save file already there kept. With --wait-for-input the
// listening waits, says when the input is back, and hears a transfer played after it whole.
TEST(Listen, ALostOrStalledServerIsSaidAndEndsOrIsWaitedFor) {
    if (const std::string missing = PulseServer::missing_programs(); !missing.empty())
        GTEST_SKIP() << missing;
    const recordings::Source& source = recordings::from_editor();
    ASSERT_TRUE(source.unavailable.empty()) << source.unavailable;
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        PulseServer server;
        ASSERT_TRUE(server.ok()) << server.error();
        const std::string out = (server.folder() / "listen.out").string();
        const std::string kept = (server.folder() / "kept.quelm").string();
        std::ofstream(kept) << "mine\n";
        testing_support::Process listener(
            {QUELM_DECODE_BINARY, "--listen", "--device", server.monitor(), "--save", kept},
            listen_environment(server), server.folder().string(), out);
        ASSERT_TRUE(wait_until_capturing(server, listener));
        ASSERT_TRUE(listener.running()) << read_file(out);
        killed ? server.kill_server() : server.pause_server();
        const auto said = time_until_said(
            out, killed ? "the audio input went away at" : "the audio input stalled at", 5s);
        ASSERT_TRUE(said) << read_file(out);
        EXPECT_LE(said->count(), 1000) << read_file(out);
        const std::optional<int> status = listener.wait(10s);
        if (!killed) server.resume_server();
        ASSERT_TRUE(status.has_value()) << "still listening:\n" << read_file(out);
        const std::string report = read_file(out);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 4) << report;
        EXPECT_NE(report.find(killed ? "input lost: the audio input went away at"
                                     : "input lost: the audio input stalled at"),
                  npos)
            << report;
        EXPECT_EQ(report.find("no signal found"), npos) << report;
        EXPECT_EQ(report.find("silence"), npos) << report;
        EXPECT_EQ(read_file(kept), "mine\n");
    }
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed, waited for" : "stopped, waited for");
        PulseServer server;
        ASSERT_TRUE(server.ok()) << server.error();
        const std::string out = (server.folder() / "listen.out").string();
        testing_support::Process listener(
            {QUELM_DECODE_BINARY, "--listen", "--wait-for-input", "--device", server.monitor()},
            listen_environment(server), server.folder().string(), out);
        ASSERT_TRUE(wait_until_capturing(server, listener));
        killed ? server.kill_server() : server.pause_server();
        ASSERT_TRUE(time_until_said(out, "waiting for", 5s)) << read_file(out);
        std::this_thread::sleep_for(3s);  // past the time a stall ends the listening without it
        ASSERT_TRUE(listener.running()) << read_file(out);
        if (killed)
            ASSERT_TRUE(server.restart()) << server.error();
        else
            server.resume_server();
        ASSERT_TRUE(time_until_said(out, "the audio input is back after", 10s)) << read_file(out);
        ASSERT_TRUE(wait_until_capturing(server, listener));
        ASSERT_TRUE(server.play(source.wav)) << server.log();
        const std::optional<int> status = listener.wait(20s);
        ASSERT_TRUE(status.has_value()) << "still listening:\n" << read_file(out);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read_file(out);
        EXPECT_NE(read_file(out).find("complete: blocks 0 to 11 all good"), npos) << read_file(out);
    }
}

// An audio system with no input at all: said in one line of our own, with what to try.
TEST(Listen, NoInputAtAllIsSaid) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("quelm-no-input-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    const std::string no_config = folder + "/empty.conf", out = folder + "/out";
    std::ofstream(no_config).close();
    testing_support::Process lister({QUELM_DECODE_BINARY, "--list-devices"},
                                    {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", no_config}},
                                    folder, out);
    const std::optional<int> status = lister.wait(20s);
    const std::string text = read_file(out);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << text;
    EXPECT_TRUE(text.starts_with("quelm-decode: no audio ")) << text;
    EXPECT_EQ(count_of(text, "\n"), 1u) << text;
    EXPECT_EQ(text.find("ALSA lib"), npos) << text;
}

}  // namespace
