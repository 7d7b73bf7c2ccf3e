#include "host/recordings/wav_recorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

// The WAV the hosts write is read back by libsndfile sample for sample, whatever the length: an
// odd count of samples has the data chunk padded to an even length, as RIFF wants.
TEST(WavRecorder, WritesWhatLibsndfileReadsBackAtEveryLength) {
    testing_support::TempDir dir;
    for (const std::size_t count : {0u, 1u, 3u, 4u, 13167u}) {
        std::vector<std::uint8_t> samples(count);
        for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(i * 37);
        const std::string path = dir.path("w" + std::to_string(count) + ".wav");
        std::string error;
        auto outputs = io::open_outputs({{"--wav", path}}, {}, error);
        ASSERT_TRUE(outputs) << error;
        ASSERT_TRUE(host::write_wav_u8(outputs->front(), samples, 11025, error)) << error;
        EXPECT_EQ(std::filesystem::file_size(path), 44 + count + count % 2) << count;

        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << count << ": " << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 11025);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(count));
        std::vector<std::uint8_t> read(count + 1);
        EXPECT_EQ(sf_read_raw(file, read.data(), static_cast<sf_count_t>(read.size())),
                  static_cast<sf_count_t>(count));
        read.resize(count);
        EXPECT_EQ(read, samples) << count;
        sf_close(file);
    }
}

}  // namespace
