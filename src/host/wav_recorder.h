// Records everything the sound card played and writes it as a mono 8-bit unsigned PCM WAV at
// the rate the program set. Nothing is written when nothing was played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/host_links.h"

namespace host {

class WavRecorder : public pc::AudioSink {
  public:
    void write(std::span<const std::uint8_t> samples, unsigned rate_hz) override;
    const std::vector<std::uint8_t>& samples() const { return samples_; }
    unsigned rate_hz() const { return rate_hz_; }
    // Writes the recording to `path` atomically; true with nothing done when it is empty.
    bool save(const std::string& path, std::string& error) const;

  private:
    std::vector<std::uint8_t> samples_;
    unsigned rate_hz_ = 0;
};

// Writes 8-bit unsigned mono samples to `path` as a WAV file, atomically.
bool write_wav_u8(const std::string& path, const std::vector<std::uint8_t>& samples,
                  unsigned rate_hz, std::string& error);

}  // namespace host
