// Decoding samples into blocks: the entry point for buffers, streams, live inputs and fuzzers.
// Samples are pushed in as they come, and each block comes out as soon as it is complete, so
// the same code serves a file, a pipe and a microphone; reading files and audio devices is left
// to the callers.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decode/block_reader.h"
#include "decode/recording.h"
#include "decode/tone_tracker.h"

namespace decode {

// Lowest and highest sample rates accepted; below the lowest the high tone cannot be told
// from its alias.
inline constexpr double kMinRateHz = 4000.0;
inline constexpr double kMaxRateHz = 1'000'000.0;

// Decodes one channel of samples (full scale +-1). It holds only the last few seconds of tone
// runs and energy, and the blocks not yet taken, so inputs of any length and rate decode in
// little memory.
class Decoder {
  public:
    explicit Decoder(double rate_hz);
    ~Decoder();

    void feed(std::span<const float> samples);
    // The blocks completed since the last call, in the order they were sent.
    std::vector<DecodedBlock> take_blocks();
    // The input has ended: decides the blocks still open (take_blocks then gives them).
    void end();
    // end(), then every block not taken, as a recording.
    Recording finish();

    double rate_hz() const { return rate_hz_; }
    // Why the samples cannot carry the signal at all (a sample rate out of range), or empty.
    std::string problem() const;
    double duration_s() const;
    // Samples so far heard as settled tone (see ToneTracker::tone_samples).
    double tone_samples() const;
    // What the input held so far, block or not. The strongest frequencies are looked for only
    // with `spectrum` (for a recording without a good block), as they take a while.
    Hearing hearing(bool spectrum) const;

  private:
    void read(bool final);
    void note_level(std::span<const float> samples);

    // The loudest stretch so far and the one being summed.
    size_t level_window_ = 0;
    std::vector<float> window_, loudest_;
    double window_square_ = 0, loudest_square_ = -1;

    double rate_hz_;
    // Both null when the rate is out of range.
    std::unique_ptr<ToneTracker> tracker_;
    ReaderMemory memory_;  // what the reader keeps from block to block
    std::unique_ptr<BlockReader> reader_;
    bool ended_ = false;
};

// Decodes interleaved frames of any number of channels: the channel asked for, or else the
// first channel in which a block is found (every channel is decoded until one is).
class Receiver {
  public:
    // channel: 1 to channels, or 0 to find the channel that carries the signal.
    Receiver(double rate_hz, int channels, int channel = 0);
    ~Receiver();

    // Whole frames of `channels()` samples each.
    void feed(std::span<const float> interleaved);
    std::vector<DecodedBlock> take_blocks();
    void end();

    int channels() const { return channels_; }
    // The channel decoded (1-based), 0 while no channel has carried a block yet.
    int channel() const { return channel_; }
    double rate_hz() const { return decoders_.front()->rate_hz(); }
    std::string problem() const { return decoders_.front()->problem(); }
    double duration_s() const { return decoders_.front()->duration_s(); }
    double tone_samples() const;
    // Sets what the recording says about its source: rate, channels, channel, length, problem,
    // and what was heard in it.
    void describe(Recording& recording) const;

  private:
    void settle_on_found_channel();

    int channels_;
    int channel_;
    int first_channel_;  // the channel decoders_[0] decodes, 1-based
    std::vector<std::unique_ptr<Decoder>> decoders_;
    std::vector<float> scratch_;
    std::vector<DecodedBlock> held_;  // found while settling on the channel, not yet taken
};

// Decodes a whole buffer of samples. Any values are safe: NaN and infinities count as 0.
Recording decode_samples(std::span<const float> samples, double rate_hz);

}  // namespace decode
