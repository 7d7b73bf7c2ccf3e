#include "host/recordings/wav_recorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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

// Recorded to its output as the card plays (into the file's temporary, or for a FIFO through a
// spool file), in pieces of any size, the WAV is byte for byte the one written whole.
TEST(WavRecorder, AStreamedRecordingIsTheRecordingWrittenWhole) {
    testing_support::TempDir dir;
    std::vector<std::uint8_t> samples(200'001);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i * 7 + i / 300);
    std::string error;
    auto whole = io::open_outputs({{"--wav", dir.path("whole.wav")}}, {}, error);
    ASSERT_TRUE(whole && host::write_wav_u8(whole->front(), samples, 11025, error)) << error;
    const std::string expected = testing_support::read_file(dir.path("whole.wav"));

    ASSERT_EQ(mkfifo(dir.path("fifo.wav").c_str(), 0600), 0);
    for (const std::string name : {"file.wav", "fifo.wav"}) {
        const std::string path = dir.path(name);
        std::string through_fifo;
        std::thread reader;
        if (name == "fifo.wav")
            reader = std::thread([&] { through_fifo = testing_support::read_file(path); });
        auto outputs = io::open_outputs({{"--wav", path}}, {}, error);
        ASSERT_TRUE(outputs) << error;
        host::WavRecorder recorder;
        ASSERT_TRUE(recorder.record_to(outputs->front(), error)) << error;
        for (std::size_t at = 0, piece = 1; at < samples.size();
             at += piece, piece = piece * 3 + 1) {
            const std::size_t size = std::min(piece, samples.size() - at);
            recorder.write({samples.data() + at, size}, 11025);
        }
        EXPECT_TRUE(recorder.samples().size() < (1u << 17)) << "the samples wait on disk";
        ASSERT_TRUE(recorder.save(outputs->front(), error)) << error;
        if (reader.joinable()) reader.join();
        EXPECT_TRUE((name == "fifo.wav" ? through_fifo : testing_support::read_file(path)) ==
                    expected)
            << name;
    }
}

}  // namespace
