// The digital sound processor of the sound card: reset and detection, the write and read ports,
// and 8-bit single-cycle playback pulled from DMA channel 1.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "pc/dma_controller.h"
#include "pc/host_links.h"

namespace pc {

namespace dsp_port {  // offsets from the base port
inline constexpr std::uint16_t kReset = 0x6;
inline constexpr std::uint16_t kReadData = 0xA;
inline constexpr std::uint16_t kWrite = 0xC;       // write: command/data; read: write status
inline constexpr std::uint16_t kReadStatus = 0xE;  // bit 7: a byte waits at kReadData
inline constexpr std::uint16_t kSpan = 0x10;
}  // namespace dsp_port

namespace dsp_command {
inline constexpr std::uint8_t kSpeakerOn = 0xD1;
inline constexpr std::uint8_t kSpeakerOff = 0xD3;
inline constexpr std::uint8_t kSetOutputRate = 0x41;    // then rate high byte, low byte
inline constexpr std::uint8_t kSingleCycle8Bit = 0x14;  // then count low byte, high byte
inline constexpr std::uint8_t kHalt8BitDma = 0xD0;
}  // namespace dsp_command

inline constexpr std::uint8_t kDspResetAnswer = 0xAA;
inline constexpr unsigned kDspPowerOnRateHz = 11025;  // the output rate until command 0x41 sets one
inline constexpr std::uint8_t kSilenceLevel = 0x80;   // the DAC's level before anything played

class SoundCard {
  public:
    SoundCard(std::uint16_t base_port, DmaController& dma, AudioSink* sink)
        : base_(base_port), dma_(dma), sink_(sink) {}

    bool claims(std::uint16_t port) const {
        return port >= base_ && port < base_ + dsp_port::kSpan;
    }
    std::uint8_t read(std::uint16_t port);
    void write(std::uint16_t port, std::uint8_t value);

    // Plays up to `count` samples of the current block, pulling each byte from DMA channel 1.
    // Returns how many were played; fewer when the block ends or DMA has no byte to give.
    std::uint64_t play(std::uint64_t count);

    bool playing() const { return samples_left_ > 0 && !stalled_; }
    std::uint64_t samples_left() const { return samples_left_; }
    unsigned rate_hz() const { return rate_hz_; }
    bool speaker_on() const { return speaker_on_; }
    std::uint8_t last_level() const { return last_level_; }
    // Blocks (8-bit single-cycle commands) started since the last DSP reset.
    std::uint32_t blocks_started() const { return blocks_started_; }
    // The next `count` samples of the current block as DMA channel 1 would give them, without
    // moving the channel: for a host whose output device must be fed ahead of playback. Fewer
    // where the block ends or the channel has no byte to give.
    std::vector<std::uint8_t> upcoming_samples(std::uint64_t count) const;

  private:
    void command_byte(std::uint8_t value);
    void reset();
    void halt();
    void set_speaker(bool on);

    std::uint16_t base_;
    DmaController& dma_;
    AudioSink* sink_;
    bool reset_high_ = false;
    std::deque<std::uint8_t> read_queue_;
    std::vector<std::uint8_t> pending_;  // the command being assembled and its data bytes
    unsigned rate_hz_ = kDspPowerOnRateHz;
    bool speaker_on_ = false;
    std::uint64_t samples_left_ = 0;
    std::uint32_t blocks_started_ = 0;
    bool stalled_ = false;
    std::uint8_t last_level_ = kSilenceLevel;
    std::vector<std::uint8_t> chunk_;
};

}  // namespace pc
