// The DMA controller alone on a tiny bus: the memory and the controller's ports, no editor.
#include "pc/dma_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/memory.h"

namespace {

using pc::DmaController;
namespace port = pc::dma_port;

// Channel 1 programmed as the sound card's driver does: page, address, count, mode, unmasked.
void program(DmaController& dma, std::uint8_t page, std::uint16_t address, std::uint16_t count,
             bool auto_init) {
    dma.write(port::kClearFlipFlop, 0);
    dma.write(port::kMode, auto_init ? 0x59 : 0x49);
    dma.write(port::kChannel1Page, page);
    dma.write(port::kChannel1Address, static_cast<std::uint8_t>(address & 0xFF));
    dma.write(port::kChannel1Address, static_cast<std::uint8_t>(address >> 8));
    dma.write(port::kChannel1Count, static_cast<std::uint8_t>(count & 0xFF));
    dma.write(port::kChannel1Count, static_cast<std::uint8_t>(count >> 8));
    dma.write(port::kSingleMask, 0x01);
}

// A run of bytes is what as many single fetches give, and leaves the channel as they do: at
// the end of the page (wrapping inside it), at terminal count with and without auto-initialise,
// and on a masked channel.
TEST(DmaController, ARunGivesWhatSingleFetchesGiveAndLeavesTheSameState) {
    pc::Memory memory;
    for (std::uint32_t a = 0; a < pc::kMemoryBytes; ++a)
        memory.write(a, static_cast<std::uint8_t>(a * 7 + (a >> 16)));
    struct Case {
        std::uint8_t page;
        std::uint16_t address, count;
        bool auto_init, masked;
        std::size_t wanted;
    } cases[] = {
        {0x01, 0x1000, 99, false, false, 40},      // inside the block
        {0x01, 0x1000, 99, false, false, 300},     // past its end: stops at terminal count
        {0x0F, 0xFFF0, 0x40, false, false, 0x41},  // wraps inside page 15
        {0x02, 0x0100, 9, true, false, 35},        // auto-initialise: goes on from the base
        {0x02, 0x0100, 9, false, false, 0},        // nothing asked
        {0x03, 0x0000, 0xFFFF, false, false, 70000},
        {0x01, 0x1000, 99, false, true, 10},  // masked: nothing
    };
    for (const Case& c : cases) {
        DmaController single(memory), run(memory);
        for (DmaController* dma : {&single, &run}) {
            program(*dma, c.page, c.address, c.count, c.auto_init);
            if (c.masked) dma->write(port::kSingleMask, 0x05);
        }
        std::vector<std::uint8_t> expected;
        while (expected.size() < c.wanted) {
            const std::optional<std::uint8_t> byte = single.fetch_channel1();
            if (!byte) break;
            expected.push_back(*byte);
        }
        std::vector<std::uint8_t> got(c.wanted + 1, 0);
        got.resize(run.fetch_channel1_run(got.data(), c.wanted));
        const std::string what = "page " + std::to_string(c.page) + " address " +
                                 std::to_string(c.address) + " wanted " + std::to_string(c.wanted);
        EXPECT_EQ(got, expected) << what;
        EXPECT_EQ(run.channel1_address(), single.channel1_address()) << what;
        EXPECT_EQ(run.channel1_count(), single.channel1_count()) << what;
        EXPECT_EQ(run.terminal_count_pending(), single.terminal_count_pending()) << what;
        EXPECT_EQ(run.fetch_channel1(), single.fetch_channel1()) << what;  // and what follows
    }
}

constexpr std::uint8_t kTerminalCount1 = 0x02;  // status: channel 1 reached terminal count

// Every byte the channel gives from now on, one fetch at a time.
std::vector<std::uint8_t> fetch_all(DmaController& dma) {
    std::vector<std::uint8_t> bytes;
    while (const std::optional<std::uint8_t> byte = dma.fetch_channel1()) {
        bytes.push_back(*byte);
        if (bytes.size() > 0x20000) break;  // a runaway channel
    }
    return bytes;
}

// Both bytes of the address and the count go through the one flip-flop, low byte first, for
// writes and reads alike; clearing it starts over at the low byte.
TEST(DmaController, FlipFlopOrdersTheBytes) {
    pc::Memory memory;
    DmaController dma(memory);
    program(dma, 0x02, 0x1234, 0xBEEF, false);
    EXPECT_EQ(dma.channel1_address(), 0x21234u);
    EXPECT_EQ(dma.channel1_count(), 0xBEEF);
    dma.write(port::kClearFlipFlop, 0x00);
    EXPECT_EQ(dma.read(port::kChannel1Address), 0x34);
    EXPECT_EQ(dma.read(port::kChannel1Address), 0x12);
    EXPECT_EQ(dma.read(port::kChannel1Count), 0xEF);  // the flip-flop is back at the low byte
    dma.write(port::kChannel1Address, 0x99);          // ... and now at the high one
    EXPECT_EQ(dma.channel1_address(), 0x29934u);
    EXPECT_EQ(dma.read(port::kChannel1Page), 0x02);
    dma.write(port::kChannel1Page, 0xF3);  // a 20-bit bus: the page has four bits
    EXPECT_EQ(dma.read(port::kChannel1Page), 0x03);
}

// Channel 1 gives bytes only while unmasked; masks and modes of other channels leave it alone.
TEST(DmaController, MaskAndModeOfChannelOne) {
    pc::Memory memory;
    DmaController dma(memory);
    for (std::uint32_t i = 0; i < 8; ++i)
        memory.write(0x10000 + i, static_cast<std::uint8_t>(i + 1));
    EXPECT_FALSE(dma.fetch_channel1()) << "masked at power-on";
    program(dma, 0x01, 0x0000, 7, false);
    EXPECT_EQ(dma.fetch_channel1(), 1);
    dma.write(port::kSingleMask, 0x04);  // masks channel 0
    dma.write(port::kMode, 0x58);        // channel 0: auto-initialise
    EXPECT_EQ(dma.fetch_channel1(), 2);
    dma.write(port::kSingleMask, 0x05);
    EXPECT_TRUE(dma.channel1_masked());
    EXPECT_FALSE(dma.fetch_channel1());
    dma.write(port::kSingleMask, 0x01);
    EXPECT_EQ(fetch_all(dma), (std::vector<std::uint8_t>{3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(dma.fetch_channel1()) << "no auto-initialise: done after count + 1";
}

// Count n moves n + 1 bytes; terminal count then shows in status bit 1 until a read clears it.
// With auto-initialise the channel starts over from its base registers.
TEST(DmaController, TerminalCountIsClearedOnRead) {
    pc::Memory memory;
    DmaController dma(memory);
    program(dma, 0x00, 0x0100, 3, false);
    EXPECT_EQ(dma.read(port::kStatus) & kTerminalCount1, 0);
    EXPECT_EQ(fetch_all(dma).size(), 4u);
    EXPECT_EQ(dma.read(port::kStatus) & kTerminalCount1, kTerminalCount1);
    EXPECT_EQ(dma.read(port::kStatus) & kTerminalCount1, 0);

    program(dma, 0x00, 0x0100, 1, true);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(dma.fetch_channel1());
    EXPECT_EQ(dma.read(port::kStatus) & kTerminalCount1, kTerminalCount1);
    EXPECT_EQ(dma.channel1_address(), 0x0101u) << "auto-initialised, then one more byte";
}

// A block programmed across a page: the address wraps to the start of the same page and never
// carries into the page register, as the chip does.
TEST(DmaController, AddressWrapsInsideThePage) {
    pc::Memory memory;
    DmaController dma(memory);
    for (std::uint32_t i = 0; i < 0x30000; ++i)
        memory.write(i, static_cast<std::uint8_t>(i * 7 + (i >> 16)));
    program(dma, 0x01, 0xFFFD, 5, false);
    const std::vector<std::uint8_t> bytes = fetch_all(dma);
    std::vector<std::uint8_t> expected;
    for (std::uint32_t a : {0x1FFFDu, 0x1FFFEu, 0x1FFFFu, 0x10000u, 0x10001u, 0x10002u})
        expected.push_back(memory.read(a));
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(dma.channel1_address(), 0x10003u);
}

}  // namespace
