// The sound through a real sound server: a private PulseAudio with a null sink, its monitor
// recorded with parecord and decoded with quelm-decode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/process.h"
#include "support/pulse_server.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::PulseServer;
using testing_support::run;

class RealAudioTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = PulseServer::missing_programs();
        if (!missing.empty()) GTEST_SKIP() << missing;
        char folder[] = "/tmp/quelm-audio-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        if (!folder_.empty() && !HasFailure()) fs::remove_all(folder_);
    }

    // The headless WAV of a transfer of `keys` (F8 appended).
    fs::path headless_wav(const std::string& keys) {
        const fs::path script = folder_ / "keys.txt", wav = folder_ / "headless.wav";
        std::ofstream(script) << keys << " F8";
        EXPECT_TRUE(run(
            {QUELM_BINARY, "--headless", "--keys", script.string(), "--wav", wav.string()}, {}));
        return wav;
    }

    fs::path folder_;
};

// The server itself: a headless WAV played into the sink with paplay comes out of the monitor
// whole, so what the window tests find is the window's doing.
TEST_F(RealAudioTest, HeadlessWavThroughThePrivateServerDecodes) {
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const fs::path wav = headless_wav("\"Hi\""), recorded = folder_ / "recorded.wav";
    ASSERT_TRUE(server.start_recording(recorded));
    ASSERT_TRUE(server.play(wav)) << server.log();
    ASSERT_TRUE(server.stop_recording());
    EXPECT_TRUE(run({QUELM_DECODE_BINARY, recorded.string()}, {}))
        << "the recording does not decode: " << recorded;
}

}  // namespace
