// The DMA controller alone on a tiny bus: the memory and the controller's ports, no editor.
#include "pc/dma_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/memory.h"

namespace {

using namespace pc::dma_port;

constexpr std::uint8_t kMaskChannel1 = 0x05;
constexpr std::uint8_t kUnmaskChannel1 = 0x01;
constexpr std::uint8_t kSingleReadChannel1 = 0x49;  // single, increment, no auto-init, read
constexpr std::uint8_t kTerminalCount1 = 0x02;

struct Bus {
    pc::Memory memory;
    pc::DmaController dma{memory};

    // Channel 1 set up as a program does it: masked, flip-flop cleared, mode, page, address and
    // count low byte first, unmasked.
    void program(std::uint8_t page, std::uint16_t address, std::uint16_t count,
                 std::uint8_t mode = kSingleReadChannel1) {
        dma.write(kSingleMask, kMaskChannel1);
        dma.write(kClearFlipFlop, 0x00);
        dma.write(kMode, mode);
        dma.write(kChannel1Page, page);
        dma.write(kChannel1Address, static_cast<std::uint8_t>(address & 0xFF));
        dma.write(kChannel1Address, static_cast<std::uint8_t>(address >> 8));
        dma.write(kChannel1Count, static_cast<std::uint8_t>(count & 0xFF));
        dma.write(kChannel1Count, static_cast<std::uint8_t>(count >> 8));
        dma.write(kSingleMask, kUnmaskChannel1);
    }

    std::vector<std::uint8_t> fetch_all() {
        std::vector<std::uint8_t> bytes;
        while (const std::optional<std::uint8_t> byte = dma.fetch_channel1()) {
            bytes.push_back(*byte);
            if (bytes.size() > 0x20000) break;  // a runaway channel
        }
        return bytes;
    }
};

// Both bytes of the address and the count go through the one flip-flop, low byte first, for
// writes and reads alike; clearing it starts over at the low byte.
TEST(DmaController, FlipFlopOrdersTheBytes) {
    Bus bus;
    bus.program(0x02, 0x1234, 0xBEEF);
    EXPECT_EQ(bus.dma.channel1_address(), 0x21234u);
    EXPECT_EQ(bus.dma.channel1_count(), 0xBEEF);
    bus.dma.write(kClearFlipFlop, 0x00);
    EXPECT_EQ(bus.dma.read(kChannel1Address), 0x34);
    EXPECT_EQ(bus.dma.read(kChannel1Address), 0x12);
    EXPECT_EQ(bus.dma.read(kChannel1Count), 0xEF);  // the flip-flop is back at the low byte
    bus.dma.write(kChannel1Address, 0x99);          // ... and now at the high one
    EXPECT_EQ(bus.dma.channel1_address(), 0x29934u);
    EXPECT_EQ(bus.dma.read(kChannel1Page), 0x02);
    bus.dma.write(kChannel1Page, 0xF3);  // a 20-bit bus: the page has four bits
    EXPECT_EQ(bus.dma.read(kChannel1Page), 0x03);
}

// Channel 1 gives bytes only while unmasked; masks and modes of other channels leave it alone.
TEST(DmaController, MaskAndModeOfChannelOne) {
    Bus bus;
    for (std::uint32_t i = 0; i < 8; ++i)
        bus.memory.write(0x10000 + i, static_cast<std::uint8_t>(i + 1));
    EXPECT_FALSE(bus.dma.fetch_channel1()) << "masked at power-on";
    bus.program(0x01, 0x0000, 7);
    EXPECT_EQ(bus.dma.fetch_channel1(), 1);
    bus.dma.write(kSingleMask, 0x04);  // masks channel 0
    bus.dma.write(kMode, 0x58);        // channel 0: auto-initialise
    EXPECT_EQ(bus.dma.fetch_channel1(), 2);
    bus.dma.write(kSingleMask, kMaskChannel1);
    EXPECT_TRUE(bus.dma.channel1_masked());
    EXPECT_FALSE(bus.dma.fetch_channel1());
    bus.dma.write(kSingleMask, kUnmaskChannel1);
    EXPECT_EQ(bus.fetch_all(), (std::vector<std::uint8_t>{3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(bus.dma.fetch_channel1()) << "no auto-initialise: done after count + 1";
}

// Count n moves n + 1 bytes; terminal count then shows in status bit 1 until a read clears it.
// With auto-initialise the channel starts over from its base registers.
TEST(DmaController, TerminalCountIsClearedOnRead) {
    Bus bus;
    bus.program(0x00, 0x0100, 3);
    EXPECT_EQ(bus.dma.read(kStatus) & kTerminalCount1, 0);
    EXPECT_EQ(bus.fetch_all().size(), 4u);
    EXPECT_EQ(bus.dma.read(kStatus) & kTerminalCount1, kTerminalCount1);
    EXPECT_EQ(bus.dma.read(kStatus) & kTerminalCount1, 0);

    bus.program(0x00, 0x0100, 1, kSingleReadChannel1 | 0x10);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(bus.dma.fetch_channel1());
    EXPECT_EQ(bus.dma.read(kStatus) & kTerminalCount1, kTerminalCount1);
    EXPECT_EQ(bus.dma.channel1_address(), 0x0101u) << "auto-initialised, then one more byte";
}

// A block programmed across a page: the address wraps to the start of the same page and never
// carries into the page register, as the chip does.
TEST(DmaController, AddressWrapsInsideThePage) {
    Bus bus;
    for (std::uint32_t i = 0; i < 0x30000; ++i)
        bus.memory.write(i, static_cast<std::uint8_t>(i * 7 + (i >> 16)));
    bus.program(0x01, 0xFFFD, 5);
    const std::vector<std::uint8_t> bytes = bus.fetch_all();
    std::vector<std::uint8_t> expected;
    for (std::uint32_t a : {0x1FFFDu, 0x1FFFEu, 0x1FFFFu, 0x10000u, 0x10001u, 0x10002u})
        expected.push_back(bus.memory.read(a));
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bus.dma.channel1_address(), 0x10003u);
}

}  // namespace
