// Plays the sound card along with an output (playback/output.h). When a block starts, all its
// samples go to the output at once (read ahead from DMA without moving the channel); the card
// then plays, and reaches terminal count, only as fast as the output takes them, so the virtual
// clock follows the samples the output has consumed (but for the end of a block that another
// follows, which the card reaches a little ahead of the output: kRunAheadSeconds). Esc halts the
// card and drops what the output has not taken; the speaker going off ramps the output to silence.
//
// An output that goes away, or stops taking samples, ends the transfer as the user would: the
// player types Esc, so the program aborts as it does for the key, and the outcome says the output
// was lost. The next transfer opens the output again. The player also keeps the transfer's block
// plan, its progress and how it ended, which every host shows the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/playback/output.h"
#include "host/playback/transfer_plan.h"
#include "pc/host_links.h"

namespace host::playback {

// Figures for measurement, printed when the desktop host is asked for them.
struct TransferStats {
    int blocks = 0;
    std::uint64_t samples = 0;
    double audio_s = 0;
    double wall_s = 0;
};

class CardPlayer : public pc::Pacer, public pc::AudioSink {
  public:
    // An output that takes nothing for this long while a block plays is lost; before it has
    // taken the first sample of a transfer it may take longer (a sound server starting a stream
    // was measured to pause for 2 s).
    static constexpr double kStalledAfterMs = 1000;
    static constexpr double kStartAllowanceMs = 5000;
    // The card ends a block that another follows this far ahead of the output, so that the
    // program builds and queues the next block while the output still plays this one: a device
    // whose callback must not wait (SDL's PipeWire driver calls it on the server's real-time
    // thread) then never waits for it, and a busy machine leaves no gap between blocks.
    static constexpr double kRunAheadSeconds = 0.08;
    static std::uint64_t run_ahead_samples(unsigned rate_hz) {
        return static_cast<std::uint64_t>(kRunAheadSeconds * rate_hz);
    }

    // `longest_wait_ms`: how long one wait may last while a block plays (the output's wake
    // ends it sooner where it can).
    CardPlayer(Output& output, std::uint16_t data_segment, int longest_wait_ms)
        : output_(output), data_segment_(data_segment), longest_wait_ms_(longest_wait_ms) {}
    void set_waiter(Waiter* waiter) { waiter_ = waiter; }
    // Where every sample the card played also goes (a recording), or null.
    void record_to(pc::AudioSink* recording) { recording_ = recording; }

    std::uint64_t samples_to_play(pc::Pc& pc, std::uint64_t left, unsigned rate_hz) override;
    void write(std::span<const std::uint8_t> samples, unsigned rate_hz) override;
    void halt() override;
    void speaker(bool on) override;

    // The program waits for a key again: a transfer is over. How it ended, if one ran; the
    // strip says so until forget_outcome().
    std::optional<TransferOutcome> end_transfer();
    // A key was typed: the strip no longer says how the last transfer ended. True when it did.
    bool forget_outcome();
    std::optional<TransferProgress> progress();
    // What the strip shows now: the progress, how the last transfer ended, or nothing.
    std::vector<std::uint8_t> strip();
    // The output was lost in the transfer that plays or last played.
    bool output_lost() const { return lost_in_transfer_; }
    // The last complete transfer, if any.
    std::optional<TransferStats> last_stats() const { return last_stats_; }

  private:
    void start_block(pc::Pc& pc, std::uint64_t left, unsigned rate_hz);
    void finish_block();
    std::uint64_t taken_in_block();
    // Whether the output is gone or has stopped taking the block's samples.
    bool output_gone();
    // Types Esc once, so that the program aborts the transfer.
    void abort_for_loss(pc::Pc& pc);
    void wait(pc::Pc& pc, int timeout_ms);

    Output& output_;
    std::uint16_t data_segment_;
    int longest_wait_ms_;
    Waiter* waiter_ = nullptr;
    pc::AudioSink* recording_ = nullptr;

    bool block_active_ = false;
    std::uint64_t block_start_ = 0;  // position of the block's first sample in the output stream
    std::uint64_t block_length_ = 0;
    std::uint64_t card_played_ = 0;  // samples of the block the card has played
    unsigned rate_hz_ = 0;
    std::uint64_t last_taken_ = 0;  // what the output had taken when last seen moving
    double last_moved_ms_ = 0;

    bool transfer_active_ = false;
    bool transfer_ran_ = false;  // since the program last waited for a key
    int block_number_ = 0;       // 1-based, of the current transfer: counted here
    int blocks_done_ = 0;        // played to their end, in this transfer
    bool lost_in_transfer_ = false;
    bool esc_typed_ = false;
    bool output_started_ = false;  // it has taken a sample of this transfer
    BlockLengths plan_{};
    std::optional<TransferOutcome> outcome_;
    TransferStats stats_{};
    double transfer_start_ms_ = 0;
    std::optional<TransferStats> last_stats_;
};

}  // namespace host::playback
