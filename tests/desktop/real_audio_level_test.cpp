// The sound output by name and its level, through a real PulseAudio server with two outputs:
// --list-devices names them, --check-level hears the chosen one on its monitor and judges it,
// and --play scales what the device gets while its --wav keeps the card's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/loopback_analysis.h"
#include "support/pulse_server.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PulseServer;
using testing_support::quoted;

class RealAudioOutputChoice : public testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing = PulseServer::missing_programs(); !missing.empty())
            GTEST_SKIP() << missing;
        char folder[] = "/tmp/quelm-output-choice-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        server_ = std::make_unique<PulseServer>();
        ASSERT_TRUE(server_->ok()) << server_->error();
        ASSERT_TRUE(server_->client({"pactl", "load-module", "module-null-sink", "sink_name=cable",
                                     "sink_properties=device.description=Cable"}))
            << server_->log();
    }
    void TearDown() override {
        server_.reset();
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // quelm with `arguments`, its sound through SDL's PulseAudio driver on the private server.
    testing_support::CommandResult quelm(const std::string& arguments,
                                         const std::string& environment = "") {
        std::string command = "env SDL_AUDIODRIVER=pulseaudio " + environment;
        for (const auto& [name, value] : server_->environment())
            command += " " + name + "=" + quoted(value);
        return testing_support::run_command(command + " " + quoted(QUELM_BINARY) + " " + arguments);
    }

    fs::path folder_;
    std::unique_ptr<PulseServer> server_;
};

TEST_F(RealAudioOutputChoice, ListDevicesNamesEveryOutputAndInput) {
    const auto listed = quelm("--list-devices");
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const std::string& line : std::vector<std::string>{
             std::string("output\tcable\tCable\n"), "output\t" + server_->sink() + "\t",
             "input\tcable.monitor\tMonitor of Cable (what this output plays)\n"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\nin\n" << listed.out;
}

// The chosen output is heard on its own monitor at the chosen level, and its block decodes; the
// default output is not that one, so the monitor hears nothing. An output not there is refused.
TEST_F(RealAudioOutputChoice, CheckLevelHearsTheChosenOutputAndJudgesIt) {
    const auto good = quelm("--check-level cable.monitor --output-device cable --level -6");
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("low tone 689.1 Hz: -6."), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("high tone 1378.1 Hz: -6."), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("level: good\n"), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("block 0: ok, received as sent"), std::string::npos) << good.out;

    // By its description too, and too low at -40 dB (the block still decodes).
    const auto low = quelm("--check-level 'Monitor of Cable' --output-device Cable --level -40");
    EXPECT_EQ(low.status, 1) << low.out << low.err;
    EXPECT_NE(low.out.find("level: too low"), std::string::npos) << low.out;

    const auto elsewhere = quelm("--check-level cable.monitor");
    EXPECT_EQ(elsewhere.status, 1) << elsewhere.out << elsewhere.err;
    EXPECT_NE(elsewhere.out.find("block 0: not received"), std::string::npos) << elsewhere.out;

    const auto missing = quelm("--check-level cable.monitor --output-device nowhere");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no sound output named 'nowhere'"), std::string::npos)
        << missing.err;
}

// --play at -12 dB from the settings file: the cable's monitor hears the tones a quarter as loud
// as the card plays them, and the --wav keeps the card's own bytes, those of a plain headless run.
TEST_F(RealAudioOutputChoice, PlayScalesTheDeviceNotTheRecording) {
    fs::create_directories(folder_ / "config/quelm");
    std::ofstream(folder_ / "config/quelm/quelm.conf")
        << "# the cable\noutput-device = cable\nlevel = -12\n";
    const fs::path played = folder_ / "played.wav", plain = folder_ / "plain.wav",
                   heard = folder_ / "heard.wav";
    std::ofstream(folder_ / "keys") << "\"Hi\" F8";
    const std::string keys = "--headless --keys " + quoted((folder_ / "keys").string());
    ASSERT_EQ(quelm(keys + " --wav " + quoted(plain.string())).status, 0);
    ASSERT_TRUE(server_->start_recording(heard, 11025, 1, "cable.monitor"));
    const auto play = quelm(keys + " --play --wav " + quoted(played.string()),
                            "XDG_CONFIG_HOME=" + quoted((folder_ / "config").string()));
    ASSERT_TRUE(server_->stop_recording());
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_EQ(testing_support::read_file(played.string()),
              testing_support::read_file(plain.string()));

    testing_support::Samples card, device;
    std::string error;
    ASSERT_TRUE(testing_support::read_samples(plain, card, error)) << error;
    ASSERT_TRUE(testing_support::read_samples(heard, device, error)) << error;
    const auto peak = [](const testing_support::Samples& samples) {
        int most = 0;
        for (const std::int16_t value : samples.values) most = std::max(most, std::abs(value));
        return most;
    };
    ASSERT_GT(peak(card), 0);
    EXPECT_NEAR(static_cast<double>(peak(device)) / peak(card), std::pow(10.0, -12 / 20.0), 0.02);
    const testing_support::LoopbackReport report = testing_support::analyse_loopback(device, card);
    EXPECT_EQ(report.blocks_good, 12) << testing_support::report_lines(report);
}

}  // namespace
