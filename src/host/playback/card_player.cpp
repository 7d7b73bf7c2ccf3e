#include "host/playback/card_player.h"

#include <algorithm>
#include <cmath>

#include "host/playback/progress_strip.h"
#include "pc/pc.h"
#include "pc/sound_card.h"

namespace host::playback {
namespace {

constexpr int kIdleWaitMs = 100;  // nothing plays: only a key can change anything
constexpr pc::KeyPair kEsc{0x01, 0x1B};

}  // namespace

std::uint64_t CardPlayer::samples_to_play(pc::Pc& pc, std::uint64_t left, unsigned rate_hz) {
    if (left == 0) {
        wait(pc, kIdleWaitMs);
        return 0;
    }
    if (!block_active_) start_block(pc, left, rate_hz);
    if (output_gone()) {
        abort_for_loss(pc);
        wait(pc, longest_wait_ms_);
        return 0;
    }
    // Where another block follows, the card may end this one a little ahead of the output.
    const std::uint64_t lead =
        block_number_ < kScreens ? std::min(run_ahead_samples(rate_hz), block_length_) : 0;
    const auto ready = [&] {
        const std::uint64_t taken = std::min(taken_in_block() + lead, block_length_);
        return taken > card_played_ ? std::min(left, taken - card_played_) : 0;
    };
    std::uint64_t count = ready();
    if (count < left) {
        // Sleep until the output has taken the block (but for the lead), waking for keys and to
        // keep the host's picture drawn. With a lead the next block is queued before the output
        // needs it, so the output need not wait for it at the wake.
        output_.wake_when_taken(block_start_ + block_length_ - lead,
                                lead == 0 && block_number_ < kScreens);
        const double until_end_ms = 1000.0 * static_cast<double>(left - count) / rate_hz;
        wait(pc, std::clamp(static_cast<int>(std::ceil(until_end_ms)), 1, longest_wait_ms_));
        if (!block_active_) return 0;  // halted while waiting
        count = ready();
    }
    card_played_ += count;
    if (count == left) finish_block();
    return count;
}

void CardPlayer::start_block(pc::Pc& pc, std::uint64_t left, unsigned rate_hz) {
    const bool first = !transfer_active_;
    if (first) {
        transfer_active_ = transfer_ran_ = true;
        block_number_ = blocks_done_ = 0;
        esc_typed_ = false;
        output_started_ = false;
        plan_ = block_lengths(data_area_at(pc.memory(), data_segment_).CHAR_BUF);
        stats_ = TransferStats{};
        transfer_start_ms_ = waiter_ ? waiter_->now_ms() : 0;
    }
    // A new transfer tries again an output that was lost, or that stopped in the last one.
    if (rate_hz != output_.rate_hz() || output_.lost() || (first && lost_in_transfer_))
        output_.open(rate_hz);
    if (first) lost_in_transfer_ = false;
    ++block_number_;
    const std::vector<std::uint8_t> samples = pc.sound_card()->upcoming_samples(left);
    block_start_ = output_.queue(samples, block_number_);
    block_length_ = samples.size();
    card_played_ = 0;
    block_active_ = true;
    rate_hz_ = rate_hz;
    stats_.samples += block_length_;
    last_taken_ = output_.taken();
    last_moved_ms_ = waiter_ ? waiter_->now_ms() : 0;
}

void CardPlayer::finish_block() {
    block_active_ = false;
    ++blocks_done_;
    ++stats_.blocks;
    if (block_number_ == kScreens && blocks_done_ == kScreens) {
        stats_.audio_s = static_cast<double>(stats_.samples) / rate_hz_;
        stats_.wall_s = waiter_ ? (waiter_->now_ms() - transfer_start_ms_) / 1000 : 0;
        last_stats_ = stats_;
    }
}

std::uint64_t CardPlayer::taken_in_block() {
    const std::uint64_t taken = output_.taken();
    if (taken <= block_start_) return 0;
    return std::min(taken - block_start_, block_length_);
}

bool CardPlayer::output_gone() {
    if (lost_in_transfer_) return true;
    if (output_.lost()) {
        lost_in_transfer_ = true;
        return true;
    }
    if (!waiter_ || taken_in_block() >= block_length_) return false;
    const std::uint64_t taken = output_.taken();
    const double now_ms = waiter_->now_ms();
    if (taken != last_taken_) {
        if (taken > block_start_) output_started_ = true;
        last_taken_ = taken;
        last_moved_ms_ = now_ms;
        return false;
    }
    // A sound server may take a while to start a stream: the first samples get longer.
    const double limit_ms = output_started_ ? kStalledAfterMs : kStartAllowanceMs;
    if (now_ms - last_moved_ms_ < limit_ms) return false;
    lost_in_transfer_ = true;
    return true;
}

void CardPlayer::abort_for_loss(pc::Pc& pc) {
    if (esc_typed_) return;
    esc_typed_ = true;
    output_.drop_queued();
    pc.press_key(kEsc);
}

void CardPlayer::wait(pc::Pc& pc, int timeout_ms) {
    if (waiter_) waiter_->wait(pc, timeout_ms);
}

void CardPlayer::write(std::span<const std::uint8_t> samples, unsigned rate_hz) {
    if (recording_) recording_->write(samples, rate_hz);
}

void CardPlayer::halt() {
    output_.drop_queued();
    block_active_ = false;
    transfer_active_ = false;
}

void CardPlayer::speaker(bool on) {
    if (!on) output_.ramp_to_silence();
}

std::optional<TransferOutcome> CardPlayer::end_transfer() {
    transfer_active_ = false;
    block_active_ = false;
    if (!transfer_ran_) return std::nullopt;
    transfer_ran_ = false;
    outcome_ = TransferOutcome{.sent = block_number_ == kScreens && blocks_done_ == kScreens,
                               .block = std::clamp(block_number_, 1, kScreens),
                               .output_lost = lost_in_transfer_};
    return outcome_;
}

bool CardPlayer::forget_outcome() {
    const bool had = outcome_.has_value();
    outcome_.reset();
    return had;
}

std::optional<TransferProgress> CardPlayer::progress() {
    if (!transfer_active_ || rate_hz_ == 0) return std::nullopt;
    return transfer_progress(plan_, block_number_,
                             block_active_ ? block_length_ - taken_in_block() : 0, rate_hz_);
}

std::vector<std::uint8_t> CardPlayer::strip() {
    const std::optional<TransferProgress> now = progress();
    return !now && outcome_ ? draw_outcome_strip(*outcome_) : draw_progress_strip(now);
}

}  // namespace host::playback
