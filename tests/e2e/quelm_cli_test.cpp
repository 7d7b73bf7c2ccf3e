// The headless command line end to end: the real quelm program, its files and exit statuses.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/programs.h"
#include "support/test_files.h"

namespace {

using testing_support::quelm_command;
using testing_support::read_file;

using testing_support::quoted;
using testing_support::run_command;
using testing_support::TempDir;

// Splits at each newline. A newline at the very end adds no empty last line, but empty lines in
// between are kept: "a\n\nb\n" gives "a", "" and "b". Empty text gives an empty vector, so callers
// must check the size before using front or back.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // On a last line without a newline, end is npos and the length is far too large; substr
        // cuts it to what remains.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(QuelmCli, ExitPromptTraceStartsWithTheModeAndEndsWithTheTextModeAndExit) {
    TempDir dir;
    const auto r =
        run_command("printf 'F9 \"y\"' | " +
                    quelm_command("--headless --keys - --trace " + quoted(dir.path("t.log"))));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(read_file(dir.path("t.log")));
    // Guards the indexing below, where size() - 2 would wrap around on a shorter trace. Four lines
    // also mean that something was recorded between the opening mode and the last two lines.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "mode 0x10");
    EXPECT_EQ(lines[lines.size() - 2], "mode 0x03");
    EXPECT_EQ(lines.back(), "exit 0");
}

TEST(QuelmCli, ScreenshotIsA640x350IndexedPng) {
    TempDir dir;
    const auto r =
        run_command(quelm_command("--headless --screenshot " + quoted(dir.path("s.png"))));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = read_file(dir.path("s.png"));
    // 33 bytes are the 8-byte signature and the whole IHDR chunk (8 + 25), so every offset read
    // below is in range and more data must follow the header.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](std::size_t at) {
        return (std::uint8_t(png[at]) << 24) | (std::uint8_t(png[at + 1]) << 16) |
               (std::uint8_t(png[at + 2]) << 8) | std::uint8_t(png[at + 3]);
    };
    // IHDR data starts at 16, after the signature, the chunk length and the type: width at 16,
    // height at 20, bit depth at 24 and colour type at 25.
    EXPECT_EQ(be32(16), 640u);
    EXPECT_EQ(be32(20), 350u);
    EXPECT_EQ(png[25], 3) << "colour type: palette";
}

TEST(QuelmCli, TransferOfABlankMessageWritesTwelveBlocksOf13167Samples) {
    TempDir dir;
    const auto r = run_command(
        "printf 'F8' | " + quelm_command("--headless --keys - --wav " + quoted(dir.path("o.wav"))));
    ASSERT_EQ(r.status, 0) << r.err;
    // libsndfile wants the format field to be zero when a file is opened for reading, hence the
    // empty initialiser here and the reset before the second sf_open.
    SF_INFO info{};
    SNDFILE* f = sf_open(dir.path("o.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    // 12 x 13167 = 158004 samples, about 14.3 seconds at 11025 a second.
    EXPECT_EQ(info.frames, 158004);
    EXPECT_EQ(info.samplerate, 11025);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    sf_close(f);
    // Nothing played: a WAV with no samples, in place of the one an earlier run left.
    std::ofstream(dir.path("none.wav")) << "from an earlier run";
    const auto quiet =
        run_command(quelm_command("--headless --wav " + quoted(dir.path("none.wav"))));
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    info = {};
    f = sf_open(dir.path("none.wav").c_str(), SFM_READ, &info);
    // The file held plain text before the run, so a successful open shows that it was replaced by
    // a real WAV header even though no sound was played.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.frames, 0);
    EXPECT_EQ(info.samplerate, 11025);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    sf_close(f);
}

// Every option with a missing, malformed or out-of-range value, and outputs that cannot be
// written: a message naming what was wrong, exit status 2, and no output file left behind.
TEST(QuelmCli, BadInputIsNamedAndNothingRunsOrIsWritten) {
    TempDir dir;
    std::ofstream(dir.path("ok.keys")) << "F8\n";
    // The bad word is on the second line and between valid keys, so the two cases that use this
    // file can check that both the line and the word are reported.
    std::ofstream(dir.path("bad.keys")) << "Left\n\"AB\" F13 Right\n";
    std::filesystem::create_directory(dir.path("folder"));
    // Appended after each case's arguments. A case that ends in an option without its value is
    // thus followed by --screenshot, which must not be taken as that value. The three files also
    // show whether a refused run wrote anything.
    const std::string outputs = " --screenshot " + quoted(dir.path("s.png")) + " --wav " +
                                quoted(dir.path("o.wav")) + " --trace " + quoted(dir.path("t.log"));
    struct Case {
        std::string args;
        std::string named;  // must appear in the message
    } cases[] = {
        {"--headless --frobnicate", "--frobnicate"},
        {"--headless stray", "stray"},
        {"--headless --keys", "--keys"},
        {"--headless --keys " + quoted(dir.path("missing.keys")), "missing.keys"},
        {"--headless --keys " + quoted(dir.path("bad.keys")), "line 2"},
        {"--headless --keys " + quoted(dir.path("bad.keys")), "F13"},
        {"--headless --sound-card", "--sound-card"},
        {"--headless --sound-card 0x230", "0x230"},
        {"--headless --sound-card 220", "220"},
        {"--headless --sound-card 0x2200", "0x2200"},
        {"--headless --data-segment", "--data-segment"},
        {"--headless --data-segment 1000", "1000"},
        {"--headless --data-segment 0xG000", "0xG000"},
        {"--headless --data-segment 0x10000", "0x10000"},
        {"--headless --data-segment 0xFFFF", "does not fit"},
        {"--headless --screenshot", "--screenshot"},
        {"--headless --wav=", "--wav"},
        {"--headless --scale 2", "--scale"},
        {"--scale 0", "--scale"},
        {"--scale x", "--scale"},
        {"--headless x.quelm", "--load"},
        {"--headless --help=yes", "--help"},
    };
    for (const Case& c : cases) {
        // The values fail in different ways: 0xG000 is no number, 0x10000 needs more than 16 bits,
        // and 0xFFFF is well formed but refused for lack of room. --scale 2 is refused together
        // with --headless, while 0 and x are refused without it.
        const auto r = run_command(quelm_command(c.args + outputs));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find("quelm: "), std::string::npos) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
        // Checked after every case and not once at the end, so the failure names the arguments
        // that left the file.
        for (const char* out : {"s.png", "o.wav", "t.log"})
            EXPECT_FALSE(std::filesystem::exists(dir.path(out))) << c.args << " left " << out;
    }
    // These run without --headless and without the extra outputs, so the message can only come
    // from the option itself. They must end with status 2 rather than go on to a window.
    for (const Case& c : {Case{"--load x.quelm", "--load needs --headless for a message file"},
                          Case{"--save x.quelm", "--save needs --headless"}}) {
        const auto r = run_command(quelm_command(c.args));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
    }
    // F8 makes a transfer, so the runs below have sound and port writes to put out and fail on the
    // output alone.
    const std::string keys = " --keys " + quoted(dir.path("ok.keys"));
    // Three ways for an output to fail: its directory does not exist, its name belongs to a
    // directory, and /proc/version exists but takes no writes.
    const Case unwritable[] = {
        {"--headless --wav " + quoted(dir.path("no/such/o.wav")) + keys, "no/such"},
        {"--headless --screenshot " + quoted(dir.path("folder")) + keys, "folder"},
        {"--headless --trace /proc/version" + keys, "/proc"},
    };
    for (const Case& c : unwritable) {
        const auto r = run_command(quelm_command(c.args));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
    }
    // A failed write must not leave a temporary file either. The iterator does not descend, so
    // this covers the top level of the test's directory, where the outputs were asked for.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path("")))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

// The window and SDL are a module loaded only for a window: the loader's own record of what it
// maps shows none of them in a headless transfer.
TEST(QuelmCli, AHeadlessRunLoadsNothingOfTheWindow) {
    TempDir dir;
    const auto r =
        run_command("echo F8 | LD_DEBUG=files " +
                    quelm_command("--headless --keys - --screenshot " + quoted(dir.path("s.png")) +
                                  " --wav " + quoted(dir.path("o.wav"))));
    ASSERT_EQ(r.status, 0) << r.err;
    // Without this check the two absences below would also hold if the loader had printed nothing
    // at all.
    ASSERT_NE(r.err.find("file=libc.so"), std::string::npos) << "no loader record:\n" << r.err;
    EXPECT_EQ(r.err.find("SDL"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("quelm-desktop"), std::string::npos) << r.err;
}

TEST(QuelmCli, HelpAndVersion) {
    const auto help = run_command(quelm_command("--help"));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    EXPECT_NE(help.out.find("--data-segment"), std::string::npos);
    const auto version = run_command(quelm_command("--version"));
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can only match at the start, so this tests that the output begins with
    // the name and a space.
    EXPECT_EQ(version.out.rfind("quelm ", 0), 0u);
}

// A timed key waits for the clock however far ahead it lies, and arrives on the first sample
// tick at or after its time, to the attosecond.
TEST(QuelmCli, TimedKeysComeWhenTheClockGetsThere) {
    // 1 / 11025 s is 0.0000907029478458049886..., so the last two times lie on either side of the
    // first tick, one attosecond apart: ...804 is reached at sample 1 and ...805 only at sample 2.
    // The first time is 2 x 10^33 attoseconds, more than 64 bits can hold, and no run could wait
    // for it in real time.
    const struct {
        const char* script;
        long frames;  // played before the Esc was read
        bool aborted;
    } cases[] = {
        {"F8 @2000000000000000 Esc", 158004, false},  // the whole transfer, then the Esc
        {"F8 @1 Esc", 11025, true},                   // on a tick: that tick
        {"F8 @0.000090702947845804 Esc", 1, true},    // just before 1 / 11025 s
        {"F8 @0.000090702947845805 Esc", 2, true},    // just after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A new directory for each case, so no sound or trace from the case before can be read by
        // mistake.
        TempDir dir;
        const auto r =
            run_command("printf '" + std::string(c.script) + "' | " +
                        quelm_command("--headless --keys - --wav " + quoted(dir.path("o.wav")) +
                                      " --trace " + quoted(dir.path("t.log"))));
        ASSERT_EQ(r.status, 0) << r.err;
        SF_INFO info{};
        SNDFILE* f = sf_open(dir.path("o.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        // Closed before the checks, as only info is needed from here on and a failing ASSERT below
        // would leave the handle open.
        sf_close(f);
        EXPECT_EQ(info.frames, c.frames);
        const auto lines = lines_of(read_file(dir.path("t.log")));
        const auto esc = std::find(lines.begin(), lines.end(), "key 0x01 0x1B");
        // Needed before the next search: from the end of the trace it would find nothing, and a
        // case that expects no abort would pass without the Esc ever being read. Starting at the
        // Esc also keeps earlier port writes from counting as the abort.
        ASSERT_NE(esc, lines.end());
        // An abort halts the card (0xD0 to the DSP); after the transfer the Esc does nothing.
        EXPECT_EQ(std::find(esc, lines.end(), "out 0x22C 0xD0") != lines.end(), c.aborted);
    }
}

}  // namespace
