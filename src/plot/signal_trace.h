// What a picture of a recording shows, gathered as the recording is read: its envelope and its
// spectrum over time, and where each block lay with how it fared. Memory stays bounded however
// long the input: past a few thousand columns, neighbouring columns are merged.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "decode/recording.h"

namespace plot {

// How a block came through: good (its checksum holds), doubtful (it holds, but the reading
// could be a chance one), lost (it broke off or its checks failed).
enum class BlockLook { kGood, kDoubtful, kLost };

struct TracedBlock {
    double start_s = 0;  // its leader's start
    double end_s = 0;    // its tones' end (as far as they were received)
    int index = -1;      // -1 when its control byte gave none
    BlockLook look = BlockLook::kLost;
    bool snr_measured = false;
    double snr_db = 0;
};

inline constexpr int kSpectrumBins = 120;
inline constexpr double kBinHz = 25.0;  // bin k spans k * 25 Hz to (k + 1) * 25 Hz

struct TraceColumn {
    float peak = 0;                            // the largest magnitude of a sample
    float mean_square = 0;                     // of the samples
    std::array<float, kSpectrumBins> power{};  // a full-scale sine's bin is 1
};

class SignalTrace {
  public:
    // The first columns are this long; merging doubles it.
    static constexpr double kFirstColumnS = 0.01;
    static constexpr std::size_t kMostColumns = 4096;

    explicit SignalTrace(double rate_hz);

    // Adds `interleaved` samples of `channels` channels; `channel` (0-based) is the one traced.
    void feed(std::span<const float> interleaved, int channels, int channel);
    // Adds a block as the receiver found it.
    void add_block(const decode::DecodedBlock& block);

    double column_s() const { return column_s_; }
    double duration_s() const { return static_cast<double>(samples_) / rate_hz_; }
    const std::vector<TraceColumn>& columns() const { return columns_; }
    const std::vector<TracedBlock>& blocks() const { return blocks_; }

  private:
    void take_column();
    void push(const TraceColumn& column);

    double rate_hz_;
    int decimation_ = 1;  // samples averaged into one for the spectrum
    double analysis_rate_hz_;
    std::size_t hop_ = 1;              // analysis samples per first column
    std::vector<float> window_;        // Hann, two hops long
    std::vector<float> coefficients_;  // Goertzel's, per bin
    float window_gain_ = 1;
    std::vector<float> recent_;  // the last two hops of analysis samples, a ring
    std::size_t oldest_ = 0;
    std::vector<float> windowed_;  // the ring in order, windowed, for one column's spectrum
    std::size_t in_hop_ = 0;       // analysis samples of the current hop so far
    float decimated_sum_ = 0;
    int decimated_count_ = 0;
    TraceColumn current_;  // the current hop's envelope
    std::size_t current_samples_ = 0;
    std::size_t samples_ = 0;
    double column_s_ = kFirstColumnS;
    std::size_t merge_ = 1;  // first columns to a column
    TraceColumn pending_;    // first columns gathered for the next column
    std::size_t pending_count_ = 0;
    std::vector<TraceColumn> columns_;
    std::vector<TracedBlock> blocks_;
};

}  // namespace plot
