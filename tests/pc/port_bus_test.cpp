// The PC's port bus: each port goes to the device that claims it; the rest is an empty ISA bus.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/pc.h"

namespace {

// Unclaimed ports read 0xFF and ignore writes; the card answers only at its own base.
TEST(PortBus, UnclaimedPortsReadFF) {
    for (const std::optional<std::uint16_t> card :
         {std::optional<std::uint16_t>{0x260}, std::optional<std::uint16_t>{}}) {
        pc::Pc pc(pc::PcConfig{.sound_card_base = card}, pc::HostLinks{});
        for (const std::uint16_t port :
             {0x0010, 0x0060, 0x0084, 0x021F, 0x0226, 0x0270, 0x0388, 0x03DA, 0xFFFF}) {
            if (card && port >= *card && port < *card + 0x10) continue;
            pc.out(port, 0x00);
            EXPECT_EQ(pc.in(port), 0xFF) << std::hex << port;
        }
        // The card's reset pulse at base + 6, then its answer at base + 0xA.
        for (const std::uint16_t base : {0x220, 0x240, 0x260, 0x280}) {
            pc.out(static_cast<std::uint16_t>(base + 6), 1);
            pc.out(static_cast<std::uint16_t>(base + 6), 0);
            const bool here = card && *card == base;
            EXPECT_EQ(pc.in(static_cast<std::uint16_t>(base + 0xA)), here ? 0xAA : 0xFF)
                << std::hex << base;
        }
        // The DMA controller holds channel 1's page register at 0x83.
        pc.out(0x83, 0x05);
        EXPECT_EQ(pc.in(0x83), 0x05);
    }
}

}  // namespace
