// Records everything the sound card played and writes it as a mono 8-bit unsigned PCM WAV at
// the rate the program set. When nothing was played the WAV has no samples.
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
    void write(std::span<const std::uint8_t> samples, unsigned rate_hz) override;
    const std::vector<std::uint8_t>& samples() const { return samples_; }
    unsigned rate_hz() const { return rate_hz_; }
    // Writes the recording to `output` and commits it.
    bool save(io::Output& output, std::string& error) const;

  private:
    std::vector<std::uint8_t> samples_;
    unsigned rate_hz_ = kSampleRateHz;
};

// Writes 8-bit unsigned mono samples to `output` as a WAV file and commits it.
bool write_wav_u8(io::Output& output, const std::vector<std::uint8_t>& samples, unsigned rate_hz,
                  std::string& error);

}  // namespace host
