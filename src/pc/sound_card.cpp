#include "pc/sound_card.h"

#include <algorithm>

namespace pc {

namespace {
constexpr std::uint8_t kReady = 0x7F;        // status bit 7 clear
constexpr std::uint8_t kByteWaiting = 0xFF;  // status bit 7 set
constexpr std::size_t kChunkSamples = 4096;

// How many data bytes follow each command the card understands.
std::size_t data_bytes_of(std::uint8_t command) {
    switch (command) {
        case dsp_command::kSetOutputRate:    // rate high byte, low byte
        case dsp_command::kSingleCycle8Bit:  // count low byte, high byte
            return 2;
        default:
            return 0;
    }
}
}  // namespace

std::uint8_t SoundCard::read(std::uint16_t port) {
    switch (port - base_) {
        case dsp_port::kReadData: {
            if (read_queue_.empty()) return 0xFF;
            const std::uint8_t byte = read_queue_.front();
            read_queue_.pop_front();
            return byte;
        }
        case dsp_port::kWrite:
            return kReady;  // always ready for the next byte
        case dsp_port::kReadStatus:
            return read_queue_.empty() ? kReady : kByteWaiting;
        default:
            return 0xFF;
    }
}

void SoundCard::write(std::uint16_t port, std::uint8_t value) {
    switch (port - base_) {
        case dsp_port::kReset:
            // A reset is the pulse 1 then 0: the DSP stops and answers 0xAA.
            if (value & 1) {
                reset_high_ = true;
            } else if (reset_high_) {
                reset_high_ = false;
                reset();
            }
            break;
        case dsp_port::kWrite:
            command_byte(value);
            break;
        default:
            break;
    }
}

void SoundCard::reset() {
    halt();
    pending_.clear();
    read_queue_.clear();
    read_queue_.push_back(kDspResetAnswer);
    set_speaker(false);
    blocks_started_ = 0;
}

void SoundCard::set_speaker(bool on) {
    speaker_on_ = on;
    if (sink_) sink_->speaker(on);
}

void SoundCard::halt() {
    samples_left_ = 0;
    stalled_ = false;
    if (sink_) sink_->halt();
}

void SoundCard::command_byte(std::uint8_t value) {
    pending_.push_back(value);
    const std::uint8_t command = pending_.front();
    if (pending_.size() < 1 + data_bytes_of(command)) return;
    switch (command) {
        case dsp_command::kSpeakerOn:
        case dsp_command::kSpeakerOff:
            set_speaker(command == dsp_command::kSpeakerOn);
            break;
        case dsp_command::kSetOutputRate:
            rate_hz_ = (pending_[1] << 8) | pending_[2];
            break;
        case dsp_command::kSingleCycle8Bit:
            samples_left_ = static_cast<std::uint64_t>((pending_[2] << 8) | pending_[1]) + 1;
            stalled_ = false;
            ++blocks_started_;
            break;
        case dsp_command::kHalt8BitDma:
            halt();
            break;
        default:
            break;  // commands this card does not know are ignored
    }
    pending_.clear();
}

std::vector<std::uint8_t> SoundCard::upcoming_samples(std::uint64_t count) const {
    std::vector<std::uint8_t> samples;
    if (stalled_) return samples;
    DmaController channel = dma_;  // a copy runs ahead; the real channel stays where it is
    samples.resize(static_cast<std::size_t>(std::min(count, samples_left_)));
    samples.resize(channel.fetch_channel1_run(samples.data(), samples.size()));
    return samples;
}

std::uint64_t SoundCard::play(std::uint64_t count) {
    std::uint64_t played = 0;
    count = std::min(count, samples_left_);
    while (played < count) {
        // The bytes come from DMA in runs, as many single requests would give them.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - played, kChunkSamples));
        chunk_.resize(wanted);
        const std::size_t given = dma_.fetch_channel1_run(chunk_.data(), wanted);
        chunk_.resize(given);
        if (given < wanted) stalled_ = true;  // the DSP waits for a DMA request never served
        if (!chunk_.empty()) {
            last_level_ = chunk_.back();
            if (sink_) sink_->write(chunk_, rate_hz_);
        }
        played += chunk_.size();
        if (stalled_) break;
    }
    samples_left_ -= played;
    return played;
}

}  // namespace pc
