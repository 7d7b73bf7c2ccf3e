// The sound output's choice and level: the options, the settings file (quelm.conf) under them,
// and the level stream's scaling of what the device gets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/config_file.h"
#include "host/options.h"
#include "host/playback/level_stream.h"
#include "host/playback/output_level.h"

namespace {

namespace fs = std::filesystem;

// Checks the sound output's settings at three levels: the options as parsed, the same options
// after a settings file has been applied, and the samples a level stream produces. Arguments go to
// parse_options as a bare list without a program name, and a case looks either at the resulting
// options or at a fragment of the error text. The settings-file tests pass parsed options on to
// apply_config_file, so they can tell an option given on the command line from one left unset.
io::Result<host::Options> parsed(std::vector<std::string> args) {
    return host::parse_options(args);
}

TEST(OutputSettings, LevelTakesDecibelsFromMinus60To0) {
    struct Case {
        const char* text;
        double db;
    };
    for (const Case& c : {Case{"0", 0}, {"-6", -6}, {"-6dB", -6}, {"-0.5", -0.5}, {"-60", -60}}) {
        const auto o = parsed({"--level", c.text});
        ASSERT_TRUE(o) << c.text << ": " << o.error();
        EXPECT_DOUBLE_EQ(*o->level_db, c.db) << c.text;
    }
    struct Bad {
        const char* text;
        const char* says;
    };
    // The texts cover both ends of the range and text that is no number. "nan" needs its own case
    // because it compares false with both -60 and 0, so a plain below-or-above test would let it
    // through.
    for (const Bad& c : {Bad{"3", "above 0 dB the card's loudest samples would clip"},
                         {"-61", "--level takes decibels from -60 to 0"},
                         {"loud", "not 'loud'"},
                         {"", "--level takes decibels"},
                         {"nan", "--level takes decibels"}}) {
        // Joined with `=` so that the empty text still arrives as a given value.
        const auto o = parsed({std::string("--level=") + c.text});
        ASSERT_FALSE(o) << c.text;
        EXPECT_NE(o.error().find(c.says), std::string::npos) << o.error();
    }
    // The gain is an amplitude ratio, 10^(dB/20): -6 gives 10^-0.3, about 0.501. At 0 dB it must
    // be exactly 1, hence the exact comparison.
    EXPECT_NEAR(host::playback::level_gain(-6), 0.501, 0.001);
    EXPECT_EQ(host::playback::level_gain(0), 1);
}

TEST(OutputSettings, TheOutputOptionsBelongToRunsThatPlay) {
    EXPECT_TRUE(parsed({"--output-device", "cable", "--level", "-6"}));
    EXPECT_TRUE(parsed({"--headless", "--play", "--output-device", "cable"}));
    EXPECT_TRUE(parsed({"--check-level", "cable.monitor", "--output-device", "cable"}));
    EXPECT_TRUE(parsed({"--list-devices"}));
    struct Bad {
        std::vector<std::string> args;
        const char* says;
    };
    // The first case differs from an accepted one above only in lacking --play, so a headless run
    // may name a device only when it plays.
    for (const Bad& c : {Bad{{"--headless", "--output-device", "cable"}, "for the window, --play"},
                         {{"--headless", "--level", "-6"}, "for the window, --play"},
                         {{"--headless", "--check-level", "x"}, "not with --headless"},
                         {{"--check-level="}, "--check-level needs the input"},
                         {{"--list-devices", "--check-level", "x"}, "--list-devices goes alone"}}) {
        const auto o = parsed(c.args);
        ASSERT_FALSE(o) << c.args.front();
        EXPECT_NE(o.error().find(c.says), std::string::npos) << o.error();
    }
}

class SettingsFile : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/quelm-settings-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string write(const std::string& text) {
        const fs::path path = folder_ / "quelm.conf";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned. Opening truncates, so a second call replaces the first
        // text.
        std::ofstream(path) << text;
        return path.string();
    }
    fs::path folder_;
};

TEST_F(SettingsFile, SetsWhatTheOptionsLeaveUnset) {
    // Besides plain settings, the text has a comment line, an empty line, an indented key and a
    // comment after a value. The space inside "My Cable" must survive while those around it are
    // trimmed.
    const std::string path = write(
        "# for the sign on the cable\n\nscale = 2\naspect = off\n  output-device = My Cable "
        "# the USB one\nlevel = -9\n");
    const auto from_file = host::apply_config_file(*parsed({}), path);
    ASSERT_TRUE(from_file) << from_file.error();
    EXPECT_EQ(from_file->scale, 2);
    EXPECT_TRUE(from_file->no_aspect);
    EXPECT_EQ(from_file->output_device, "My Cable");
    EXPECT_EQ(from_file->level_db, -9);

    // An empty device and a level of 0 still count as given: the file's "My Cable" and -9 must not
    // replace them.
    const auto given = host::apply_config_file(
        *parsed({"--scale", "3", "--output-device", "", "--level", "0"}), path);
    ASSERT_TRUE(given) << given.error();
    EXPECT_EQ(given->scale, 3);
    EXPECT_EQ(given->output_device, "");  // the default output, chosen on the command line
    EXPECT_EQ(given->level_db, 0);

    // A settings file that does not exist is no error and leaves the options as they were.
    const auto none = host::apply_config_file(*parsed({}), (folder_ / "missing.conf").string());
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(none->scale, 0);
    EXPECT_FALSE(none->output_device);
}

TEST_F(SettingsFile, ABadLineIsNamedByFileAndLine) {
    struct Bad {
        const char* text;
        const char* says;
    };
    for (const Bad& c : {Bad{"scale = 2\nvolume = 3\n", "quelm.conf:2: unknown setting 'volume'"},
                         {"level = +3\n", "quelm.conf:1: --level +3: above 0 dB"},
                         {"scale = 99\n", "quelm.conf:1: --scale takes a whole number"},
                         {"aspect = square\n", "quelm.conf:1: aspect takes on"},
                         {"\n\nscale 2\n", "quelm.conf:3: expected `key = value`"}}) {
        const auto o = host::apply_config_file(*parsed({}), write(c.text));
        ASSERT_FALSE(o) << c.text;
        EXPECT_NE(o.error().find(c.says), std::string::npos) << o.error();
    }
    // Unlike a missing file, a path that exists but is a folder has to be refused.
    fs::create_directory(folder_ / "folder.conf");
    const auto folder = host::apply_config_file(*parsed({}), (folder_ / "folder.conf").string());
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().find("settings file"), std::string::npos) << folder.error();
}

// The device gets the card's levels scaled; at 0 dB exactly the card's.
TEST(OutputSettings, TheLevelStreamScalesTheDevicesSamples) {
    host::playback::LevelStream stream(11025);
    const std::vector<std::uint8_t> levels = {128, 246, 9, 200, 128};
    std::int16_t full[5], half[5];
    stream.to_device(levels, full);
    // Level 128 is silence and each step is 256 in the 16-bit sample: 246 gives 118 * 256 = 30208,
    // and 9 gives -119 * 256 = -30464.
    EXPECT_EQ(full[1], (246 - 128) * 256);
    EXPECT_EQ(full[2], (9 - 128) * 256);
    // -6.0206 dB is 20 * log10(0.5), so every sample should halve, 30208 to about 15104; the
    // tolerance of 1 leaves room for rounding.
    stream.set_gain(host::playback::level_gain(-6.0206));
    stream.reset(11025);  // the gain stays
    stream.to_device(levels, half);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(half[i], full[i] / 2.0, 1.0) << i;
}

}  // namespace
