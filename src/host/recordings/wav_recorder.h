// Records everything the sound card played and writes it as a mono 8-bit unsigned PCM WAV at
// the rate the program set. When nothing was played the WAV has no samples.
//
// Recording to an output streams the samples to disk as the card plays them (into the output's
// temporary file, or for a stream into an unnamed spool file), so that a session of any length
// keeps the same memory; the header is written once the length is known. A recorder with no
// output keeps the samples in memory, for tests to look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/output.h"
#include "pc/host_links.h"
#include "transfer/playback.h"

namespace host {

class WavRecorder : public pc::AudioSink {
  public:
    WavRecorder() = default;
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;
    ~WavRecorder() override;

    // Streams the recording into `output` from now on; call before anything plays. False with
    // `error` when no spool file can be made for a stream.
    bool record_to(io::Output& output, std::string& error);

    void write(std::span<const std::uint8_t> samples, unsigned rate_hz) override;
    // The samples, when recording in memory (no output).
    const std::vector<std::uint8_t>& samples() const { return samples_; }
    unsigned rate_hz() const { return rate_hz_; }
    // Writes the recording to `output` (the one recorded to, if any) and commits it; once only:
    // a second call does nothing.
    bool save(io::Output& output, std::string& error);

  private:
    // Moves the samples waiting in the buffer to disk; false once a write failed.
    bool flush();

    std::vector<std::uint8_t> samples_;  // in memory, or waiting to go to disk
    unsigned rate_hz_ = kSampleRateHz;
    bool played_ = false;
    io::Output* output_ = nullptr;
    int spool_fd_ = -1;  // for a stream: where the samples wait until the header can go first
    std::uint64_t on_disk_ = 0;
    std::string write_error_;
    bool saved_ = false;
};

// Writes 8-bit unsigned mono samples to `output` as a WAV file and commits it.
bool write_wav_u8(io::Output& output, const std::vector<std::uint8_t>& samples, unsigned rate_hz,
                  std::string& error);

}  // namespace host
