// Plays the sound card along with the audio device. When a block starts, all its samples go to
// the device at once (read ahead from DMA without moving the channel); the card then plays, and
// reaches terminal count, only as fast as the device takes them, so the virtual clock follows
// the samples the device has consumed. Esc halts the card and drops what the device has not
// taken; the speaker going off ramps the output to silence. Also the sink of what the card
// played, for --wav.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/sdl/audio_output.h"
#include "host/playback/transfer_plan.h"
#include "host/recordings/wav_recorder.h"
#include "pc/host_links.h"

namespace host::desktop {

// Where the player waits while the device plays: the window keeps taking events and keys.
class Waiter {
  public:
    virtual ~Waiter() = default;
    virtual void wait(pc::Pc& pc, int timeout_ms) = 0;
};

// Figures for measurement, printed when the desktop host is asked for them.
struct TransferStats {
    int blocks = 0;
    std::uint64_t samples = 0;
    double audio_s = 0;
    double wall_s = 0;
};

class CardPlayer : public pc::Pacer, public pc::AudioSink {
  public:
    CardPlayer(AudioOutput& output, WavRecorder* wav, std::uint16_t data_segment)
        : output_(output), wav_(wav), data_segment_(data_segment) {}
    void set_waiter(Waiter* waiter) { waiter_ = waiter; }

    std::uint64_t samples_to_play(pc::Pc& pc, std::uint64_t left, unsigned rate_hz) override;
    void write(std::span<const std::uint8_t> samples, unsigned rate_hz) override;
    void halt() override;
    void speaker(bool on) override;

    // The program waits for a key again: a transfer is over. How it ended, if one ran.
    std::optional<TransferOutcome> end_transfer();
    std::optional<TransferProgress> progress();
    // The last complete transfer, if any.
    std::optional<TransferStats> last_stats() const { return last_stats_; }

  private:
    using Clock = std::chrono::steady_clock;

    void start_block(pc::Pc& pc, std::uint64_t left, unsigned rate_hz);
    void finish_block();
    std::uint64_t taken_in_block();

    AudioOutput& output_;
    WavRecorder* wav_;
    std::uint16_t data_segment_;
    Waiter* waiter_ = nullptr;

    bool block_active_ = false;
    std::uint64_t block_start_ = 0;  // position of the block's first sample in the device stream
    std::uint64_t block_length_ = 0;
    std::uint64_t card_played_ = 0;  // samples of the block the card has played
    unsigned rate_hz_ = 0;

    bool transfer_active_ = false;
    bool transfer_ran_ = false;  // since the program last waited for a key
    int block_number_ = 0;       // 1-based, of the current transfer
    BlockLengths plan_{};
    TransferStats stats_{};
    Clock::time_point transfer_start_{};
    std::optional<TransferStats> last_stats_;
};

}  // namespace host::desktop
