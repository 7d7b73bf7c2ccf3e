/*
 * Paces the emulated sound card by what the audio device has consumed. Each call of
 * samples_to_play queues a block if none is active, waits briefly when the device is behind, and
 * returns how many samples the card may now play. Block positions are kept in the device's running
 * sample count, while the transfer state gathers blocks for the progress, outcome and statistics.
 */
#include "host/sdl/card_player.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "pc/pc.h"

namespace host::desktop {
namespace {

// The device's wake event ends a wait at the block's end; the timeout keeps the window drawn.
constexpr int kLongestPollWaitMs = 50;
constexpr int kIdleWaitMs = 100;  // nothing plays: only a key can change anything

}  // namespace

std::uint64_t CardPlayer::samples_to_play(pc::Pc& pc, std::uint64_t left, unsigned rate_hz) {
    if (left == 0) {
        if (waiter_) waiter_->wait(pc, kIdleWaitMs);
        return 0;
    }
    if (!block_active_) start_block(pc, left, rate_hz);
    const auto ready = [&] {
        const std::uint64_t taken = taken_in_block();
        // The device may be ahead of the card: with 700 taken, 650 played and 100 left, 50 are
        // ready.
        return taken > card_played_ ? std::min(left, taken - card_played_) : 0;
    };
    std::uint64_t count = ready();
    if (count < left) {
        // Sleep until the device has taken the whole block, waking for keys and to keep the
        // window drawn.
        output_.wake_when_taken(block_start_ + block_length_, block_number_ < kScreens);
        // 80 samples at 8000 Hz give 10 ms. Rounding up and the minimum of 1 keep a fraction of a
        // millisecond from becoming a zero wait.
        const double until_end_ms = 1000.0 * static_cast<double>(left - count) / rate_hz;
        const int wait_ms = output_.lost() ? kLongestPollWaitMs
                                           : std::clamp(static_cast<int>(std::ceil(until_end_ms)),
                                                        1, kLongestPollWaitMs);
        if (waiter_) waiter_->wait(pc, wait_ms);
        if (!block_active_) return 0;  // halted while waiting
        count = ready();
    }
    card_played_ += count;
    if (count == left) finish_block();
    return count;
}

void CardPlayer::start_block(pc::Pc& pc, std::uint64_t left, unsigned rate_hz) {
    if (rate_hz != output_.rate_hz()) {
        std::string ignored;  // a device that cannot play this rate plays nothing: the block waits
        output_.open(rate_hz, ignored);
    }
    const pc::SoundCard& card = *pc.sound_card();
    const std::vector<std::uint8_t> samples = card.upcoming_samples(left);
    block_start_ = output_.queue(samples);
    block_length_ = samples.size();
    card_played_ = 0;
    block_active_ = true;
    block_number_ = static_cast<int>(card.blocks_started());
    // A halt or end_transfer clears the flag, and a card back at block 1 also begins afresh; later
    // blocks add to the same plan and totals.
    if (!transfer_active_ || block_number_ == 1) {
        transfer_active_ = true;
        transfer_ran_ = true;
        plan_ = block_lengths(data_area_at(pc.memory(), data_segment_).CHAR_BUF);
        stats_ = TransferStats{};
        transfer_start_ = Clock::now();
    }
    stats_.samples += block_length_;
    rate_hz_ = rate_hz;
}

void CardPlayer::finish_block() {
    block_active_ = false;
    ++stats_.blocks;
    // The number alone is not enough: a transfer picked up after block 1 reaches the last number
    // with fewer blocks finished.
    if (block_number_ == kScreens && stats_.blocks == kScreens) {
        stats_.audio_s = static_cast<double>(stats_.samples) / rate_hz_;
        stats_.wall_s = std::chrono::duration<double>(Clock::now() - transfer_start_).count();
        last_stats_ = stats_;
    }
}

std::uint64_t CardPlayer::taken_in_block() {
    const std::uint64_t taken = output_.taken();
    // Earlier samples may still be playing, and the unsigned subtraction would wrap. For a block
    // of 600 starting at 1000, 900 taken gives 0, 1200 gives 200 and 1700 gives 600.
    if (taken <= block_start_) return 0;
    return std::min(taken - block_start_, block_length_);
}

void CardPlayer::write(std::span<const std::uint8_t> samples, unsigned rate_hz) {
    if (wav_) wav_->write(samples, rate_hz);
}

void CardPlayer::halt() {
    output_.drop_queued();
    block_active_ = false;
    // transfer_ran_ stays set, so end_transfer can still report the halted transfer, once.
    transfer_active_ = false;
}

void CardPlayer::speaker(bool on) {
    if (!on) output_.ramp_to_silence();
}

std::optional<TransferOutcome> CardPlayer::end_transfer() {
    transfer_active_ = false;
    if (!transfer_ran_) return std::nullopt;
    transfer_ran_ = false;
    return TransferOutcome{block_number_ == kScreens && stats_.blocks == kScreens,
                           std::clamp(block_number_, 1, kScreens)};
}

std::optional<TransferProgress> CardPlayer::progress() {
    if (!transfer_active_ || rate_hz_ == 0) return std::nullopt;
    return transfer_progress(plan_, block_number_,
                             block_active_ ? block_length_ - taken_in_block() : 0, rate_hz_);
}

}  // namespace host::desktop
