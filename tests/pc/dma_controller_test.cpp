#include "pc/dma_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

}  // namespace
