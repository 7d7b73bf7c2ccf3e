// Decoding samples into blocks: the entry point for buffers, streams and fuzzers.
#pragma once

#include <memory>
#include <span>

#include "decode/block_reader.h"
#include "decode/recording.h"
#include "decode/tone_tracker.h"

namespace decode {

// Lowest and highest sample rates accepted; below the lowest the high tone cannot be told
// from its alias.
inline constexpr double kMinRateHz = 4000.0;
inline constexpr double kMaxRateHz = 1'000'000.0;

// Streams samples (one channel, full scale +-1) into a recording. It holds only the last few
// seconds of tone runs and energy, and the blocks found, so recordings of any length and rate
// decode in little memory.
class Decoder {
  public:
    explicit Decoder(double rate_hz);
    ~Decoder();

    void feed(std::span<const float> samples);
    Recording finish();

  private:
    double rate_hz_;
    // Both null when the rate is out of range.
    std::unique_ptr<ToneTracker> tracker_;
    std::unique_ptr<BlockReader> reader_;
};

// Decodes a whole buffer of samples. Any values are safe: NaN and infinities count as 0.
Recording decode_samples(std::span<const float> samples, double rate_hz);

}  // namespace decode
