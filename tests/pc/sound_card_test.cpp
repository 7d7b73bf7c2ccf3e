// The sound card alone on a tiny bus: memory, the DMA controller and the DSP's ports, with a
// sink that keeps what the card played. No editor.
#include "pc/sound_card.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "pc/dma_controller.h"
#include "pc/memory.h"

namespace {

using namespace pc::dsp_port;
using namespace pc::dsp_command;

constexpr std::uint16_t kBase = 0x240;

class KeptSamples : public pc::AudioSink {
  public:
    void write(std::span<const std::uint8_t> samples, unsigned rate_hz) override {
        played.insert(played.end(), samples.begin(), samples.end());
        last_rate_hz = rate_hz;
    }
    void halt() override { ++halts; }

    std::vector<std::uint8_t> played;
    unsigned last_rate_hz = 0;
    int halts = 0;
};

struct Bus {
    pc::Memory memory;
    pc::DmaController dma{memory};
    KeptSamples sink;
    pc::SoundCard card{kBase, dma, &sink};

    void reset() {
        card.write(kBase + kReset, 1);
        card.write(kBase + kReset, 0);
    }
    void command(std::initializer_list<std::uint8_t> bytes) {
        for (const std::uint8_t b : bytes) card.write(kBase + kWrite, b);
    }
    // After a reset, a block of `count` + 1 samples at 11025 Hz, as the DMA below gives them.
    void start_block(std::uint16_t count) {
        reset();
        command({kSetOutputRate, 0x2B, 0x11});
        dma_block(count);
        command({kSingleCycle8Bit, static_cast<std::uint8_t>(count & 0xFF),
                 static_cast<std::uint8_t>(count >> 8)});
    }
    // Channel 1 unmasked over `count` + 1 bytes at physical 0x20000, holding 0, 1, 2, ...
    void dma_block(std::uint16_t count) {
        for (std::uint32_t i = 0; i <= count; ++i)
            memory.write(0x20000 + i, static_cast<std::uint8_t>(i));
        dma.write(pc::dma_port::kSingleMask, 0x05);
        dma.write(pc::dma_port::kClearFlipFlop, 0);
        dma.write(pc::dma_port::kMode, 0x49);
        dma.write(pc::dma_port::kChannel1Page, 0x02);
        dma.write(pc::dma_port::kChannel1Address, 0);
        dma.write(pc::dma_port::kChannel1Address, 0);
        dma.write(pc::dma_port::kChannel1Count, static_cast<std::uint8_t>(count & 0xFF));
        dma.write(pc::dma_port::kChannel1Count, static_cast<std::uint8_t>(count >> 8));
        dma.write(pc::dma_port::kSingleMask, 0x01);
    }
};

// The pulse 1 then 0 on the reset port makes the DSP answer 0xAA at the read port, announced by
// bit 7 of the read status; the write status is always ready.
TEST(SoundCard, ResetAnswersAA) {
    Bus bus;
    EXPECT_FALSE(bus.card.read(kBase + kReadStatus) & 0x80) << "nothing to read before a reset";
    bus.card.write(kBase + kReset, 1);
    EXPECT_FALSE(bus.card.read(kBase + kReadStatus) & 0x80) << "the answer comes with the 0";
    bus.card.write(kBase + kReset, 0);
    EXPECT_TRUE(bus.card.read(kBase + kReadStatus) & 0x80);
    EXPECT_EQ(bus.card.read(kBase + kReadData), pc::kDspResetAnswer);
    EXPECT_FALSE(bus.card.read(kBase + kReadStatus) & 0x80);
    EXPECT_EQ(bus.card.read(kBase + kReadData), 0xFF);
    EXPECT_FALSE(bus.card.read(kBase + kWrite) & 0x80);
    bus.card.write(kBase + kReset, 0);  // a 0 alone is no pulse
    EXPECT_FALSE(bus.card.read(kBase + kReadStatus) & 0x80);
    EXPECT_TRUE(bus.card.claims(kBase) && bus.card.claims(kBase + 0xF));
    EXPECT_FALSE(bus.card.claims(kBase - 1) || bus.card.claims(kBase + 0x10));
}

// 0x41 takes the rate high byte first, 0x14 the count low byte first; a command's data bytes
// are taken whatever they are, even the code of another command.
TEST(SoundCard, DataBytesOfTheRateAndTheBlock) {
    Bus bus;
    bus.reset();
    bus.command({kSetOutputRate, 0x2B, kSpeakerOn});  // 0xD1 as the rate's low byte
    EXPECT_EQ(bus.card.rate_hz(), 0x2BD1u);
    EXPECT_FALSE(bus.card.speaker_on());
    bus.command({kSpeakerOn, kSetOutputRate, 0x2B, 0x11});
    EXPECT_TRUE(bus.card.speaker_on());
    EXPECT_EQ(bus.card.rate_hz(), 11025u);

    bus.dma_block(0x0102);
    bus.command({kSingleCycle8Bit, 0x02});
    EXPECT_FALSE(bus.card.playing()) << "the count is not complete yet";
    bus.command({0x01});
    EXPECT_TRUE(bus.card.playing());
    EXPECT_EQ(bus.card.samples_left(), 0x0103u);
    EXPECT_EQ(bus.card.blocks_started(), 1u);
    EXPECT_EQ(bus.card.play(1000), 0x0103u);
    EXPECT_FALSE(bus.card.playing());
    ASSERT_EQ(bus.sink.played.size(), 0x0103u);
    EXPECT_EQ(bus.sink.played[0x0102], 0x02);
    EXPECT_EQ(bus.sink.last_rate_hz, 11025u);
    EXPECT_EQ(bus.card.last_level(), 0x02);
    EXPECT_TRUE(bus.dma.terminal_count_pending());
}

// 0xD0 stops the block at once and tells the sink to drop what it has not played.
TEST(SoundCard, HaltStopsTheBlock) {
    Bus bus;
    bus.start_block(999);
    EXPECT_EQ(bus.card.play(100), 100u);
    bus.command({kHalt8BitDma});
    EXPECT_FALSE(bus.card.playing());
    EXPECT_EQ(bus.card.samples_left(), 0u);
    EXPECT_EQ(bus.card.play(100), 0u);
    EXPECT_EQ(bus.sink.played.size(), 100u);
    EXPECT_EQ(bus.sink.halts, 1 + 1) << "the reset halts too";
    EXPECT_EQ(bus.dma.channel1_count(), 999 - 100) << "the channel keeps the rest of its count";
}

// With the channel masked the DSP gets no byte: it stalls with the rest of the block and plays
// nothing more until a new block or a halt.
TEST(SoundCard, StallsWhenTheChannelIsMasked) {
    Bus bus;
    bus.start_block(499);
    EXPECT_EQ(bus.card.play(200), 200u);
    bus.dma.write(pc::dma_port::kSingleMask, 0x05);
    EXPECT_EQ(bus.card.play(200), 0u);
    EXPECT_FALSE(bus.card.playing());
    EXPECT_EQ(bus.card.samples_left(), 300u);
    EXPECT_TRUE(bus.card.upcoming_samples(10).empty());
    EXPECT_EQ(bus.sink.played.size(), 200u);
    EXPECT_FALSE(bus.dma.terminal_count_pending());
}

}  // namespace
