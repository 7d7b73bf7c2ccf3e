// F8 on the real editor and virtual PC: detection, the port writes of every block, what the
// card played, Esc and other keys during a block, the page test wherever the data area lies,
// and what the DMA controller does with a block that was let cross a page.
#include "transfer/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "pc/dma_controller.h"
#include "pc/sound_card.h"
#include "support/harness.h"
#include "support/transfer_expect.h"
#include "transfer/block_frame.h"
#include "transfer/waveform.h"

namespace {

using testing_support::expected_block_start;
using testing_support::expected_detection;
using testing_support::expected_frame;
using testing_support::expected_play_address;
using testing_support::expected_transfer;
using testing_support::expected_transfer_writes;
using testing_support::Harness;
using testing_support::port_writes;
using testing_support::PortWrite;

constexpr const char* kF8Key = "key 0x42 0x00";
constexpr std::size_t kBlankBlockSamples = 13167;
constexpr std::size_t kBlankTransferSamples = 12 * kBlankBlockSamples;
const std::string kBlankField(24, ' ');

std::string hex(const char* what, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return what + std::string(text);
}

std::vector<std::uint8_t> message(Harness& h) {
    return {std::begin(h.d().CHAR_BUF), std::end(h.d().CHAR_BUF)};
}

std::vector<std::uint8_t> blank_message() {
    return std::vector<std::uint8_t>(kColumns, kBlankColumn);
}

// A message over several screens in the six fonts, typed with the glyphs that are settled,
// ending in blank screens.
constexpr const char* kTypedMessage =
    R"(F1 "A!W1g " F2 "gW1A!" F3 "WA" F4 "g1!W" F5 "AW!" F6 "1gWA")";

// The keys read after F8, each with the block whose start (its 0x14 command to the DSP at
// `dsp_write`) came last before it; after the transfer that is block 11.
std::vector<std::pair<std::string, int>> keys_by_block(const std::string& trace,
                                                       unsigned dsp_write) {
    std::vector<std::pair<std::string, int>> keys;
    std::istringstream lines(trace.substr(trace.find(kF8Key)));
    std::string line;
    std::getline(lines, line);  // F8 itself
    char start[24];
    std::snprintf(start, sizeof start, "out 0x%03X 0x14", dsp_write);
    int block = -1;
    while (std::getline(lines, line)) {
        if (line == start) ++block;
        if (line.rfind("key ", 0) == 0) keys.emplace_back(line, block);
    }
    return keys;
}

TEST(Transfer, CompleteTransferOfABlankMessageWithTheCardAtEachBase) {
    for (const unsigned base : testing_support::kCandidateBases) {
        SCOPED_TRACE(hex("card at ", base));
        Harness h("F8",
                  {.sound_card_base = static_cast<std::uint16_t>(base), .data_segment = 0x1234});
        EXPECT_EQ(port_writes(h.trace(), kF8Key),
                  expected_transfer_writes(base, 0x1234, blank_message()));
        ASSERT_EQ(h.wav().samples().size(), kBlankTransferSamples);
        EXPECT_EQ(h.wav().samples(), expected_transfer(blank_message()));
        EXPECT_EQ(h.wav().rate_hz(), 11025u);
        EXPECT_EQ(h.message_field(), kBlankField);
        EXPECT_EQ(h.bells(), 0);
        ASSERT_NE(h.pc().sound_card(), nullptr);
        EXPECT_TRUE(h.pc().sound_card()->speaker_on());
        EXPECT_EQ(h.d().COLOUR, 15);
        EXPECT_EQ(h.d().PORT_OFFSET, base - 0x220);
        EXPECT_EQ(message(h), blank_message());
    }
}

TEST(Transfer, ATypedMessageIsSentAsItsTwelveFramesAndStaysAsItWas) {
    const std::string typed = kTypedMessage;
    Harness before(typed);
    Harness h(typed + " F8");
    const std::vector<std::uint8_t> sent = message(h);
    ASSERT_EQ(sent, message(before));
    ASSERT_NE(expected_frame(sent, 1), expected_frame(blank_message(), 1)) << "message too short";
    EXPECT_EQ(port_writes(h.trace(), kF8Key),
              expected_transfer_writes(0x220, kDefaultDataSegment, sent));
    EXPECT_EQ(h.wav().samples(), expected_transfer(sent));
    EXPECT_EQ(h.d().NEW_CURSOR, before.d().NEW_CURSOR);
    EXPECT_EQ(h.shown_cursor(), before.shown_cursor());
    for (int column = 0; column < kColumns; ++column)
        EXPECT_EQ(h.shown_dots(column), before.shown_dots(column)) << "column " << column;
    EXPECT_EQ(h.message_field(), kBlankField);
    EXPECT_EQ(h.bells(), 0);
}

TEST(Transfer, NoSoundCardAnywhere) {
    Harness h(R"(F1 "A" F8)", {.sound_card_base = std::nullopt});
    EXPECT_EQ(port_writes(h.trace(), kF8Key), expected_detection(std::nullopt));
    EXPECT_EQ(h.message_field(), "NO SOUND CARD DETECTED  ");
    EXPECT_EQ(h.d().COLOUR, 12);
    EXPECT_EQ(h.bells(), 1);
    EXPECT_EQ(h.d().PORT_OFFSET, 0x60);
    EXPECT_TRUE(h.wav().samples().empty());
    EXPECT_NE(h.d().CHAR_BUF[0], kBlankColumn) << "the message was touched";
}

// The PC has no way to plug in a DSP that answers the reset with some other byte, but every
// base without a card is one: its empty ports read 0xFF, so bit 7 of the status shows at once
// and the byte read is 0xFF. (A status whose bit 7 never comes cannot be built on this PC.)
TEST(Playback, ResetFindsTheCardOnlyAtItsOwnBase) {
    struct Case {
        std::optional<std::uint16_t> card;
        std::uint16_t port_offset;
        bool found;
    };
    const Case cases[] = {
        {0x260, 0x00, false},
        {0x260, 0x20, false},
        {0x260, 0x40, true},
        {0x260, 0x60, false},
        {0x220, 0x00, true},
        {0x280, 0x60, true},
        {std::nullopt, 0x00, false},
        // A card at 0x21C shows its read-status port (0x7F) where the answer is read at 0x22A.
        {0x21C, 0x00, false},
    };
    for (const Case& c : cases) {
        Harness h("", {.sound_card_base = c.card});
        h.d().PORT_OFFSET = c.port_offset;
        EXPECT_EQ(RESET_DSP(h.editor()), c.found)
            << (c.card ? hex("card at ", *c.card) : "no card") << hex(", offset ", c.port_offset);
        EXPECT_EQ(RESET_DSP(h.editor()), c.found) << "second reset";
    }
}

TEST(Transfer, EscDuringABlockHaltsTheCardAndSaysSo) {
    struct Case {
        const char* at;
        int block;
        std::size_t samples;  // everything played until the abort
    };
    const Case cases[] = {
        {"@0.5", 0, 5513},  // 5512.5 samples in: the key comes with sample 5513
        {"@2.0", 1, 22050},
        // Exactly at the end of block 0: that pass sees the end of the block first, so the key
        // is found in the polling of block 1, before any of it is played.
        {"@1.194285714285714", 1, kBlankBlockSamples},
        {"@14.0", 11, 154350},
    };
    const std::vector<std::uint8_t> full = expected_transfer(blank_message());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        Harness h(std::string("F8 ") + c.at + " Esc", {.sound_card_base = 0x260});
        ASSERT_EQ(h.wav().samples().size(), c.samples);
        EXPECT_TRUE(std::equal(h.wav().samples().begin(), h.wav().samples().end(), full.begin()));
        EXPECT_EQ(h.d().INDEX, c.block);
        const std::vector<PortWrite> after_esc = port_writes(h.trace(), "key 0x01 0x1B");
        EXPECT_EQ(after_esc, (std::vector<PortWrite>{{0x26C, 0xD0}, {0x26C, 0xD3}}));
        const std::vector<PortWrite> all = port_writes(h.trace(), kF8Key);
        EXPECT_EQ(std::count(all.begin(), all.end(), PortWrite{0x26C, 0x14}), c.block + 1);
        EXPECT_EQ(h.message_field(), "QUELM TRANSFER ABORTED  ");
        EXPECT_EQ(h.d().COLOUR, 12);
        EXPECT_EQ(h.bells(), 1);
        EXPECT_FALSE(h.pc().sound_card()->speaker_on());
        // The channel stays unmasked with the rest of its count.
        const std::size_t played_in_block = c.samples - c.block * kBlankBlockSamples;
        EXPECT_FALSE(h.pc().dma().channel1_masked());
        EXPECT_EQ(h.pc().dma().channel1_count(), 13166 - played_in_block);
    }
}

TEST(Transfer, EveryF8StartsFromDetectionAndBlockZero) {
    const std::vector<std::uint8_t> full = expected_transfer(blank_message());
    struct Case {
        const char* script;
        std::size_t first_samples;  // what the first F8 played
        int bells;
    };
    for (const Case c :
         {Case{"F8 F8", kBlankTransferSamples, 0}, Case{"F8 @2.0 Esc F8", 22050, 1}}) {
        SCOPED_TRACE(c.script);
        Harness h(c.script);
        ASSERT_EQ(h.wav().samples().size(), c.first_samples + kBlankTransferSamples);
        EXPECT_TRUE(
            std::equal(full.begin(), full.end(), h.wav().samples().begin() + c.first_samples));
        const std::vector<PortWrite> second =
            port_writes(h.trace().substr(h.trace().rfind(kF8Key)), kF8Key);
        EXPECT_EQ(second, expected_transfer_writes(0x220, kDefaultDataSegment, blank_message()));
        EXPECT_EQ(h.bells(), c.bells);
        EXPECT_EQ(h.message_field(), kBlankField);
        EXPECT_TRUE(h.pc().sound_card()->speaker_on());
    }
}

// Keys typed while blocks play, among them an exit and an erase answered with Y, are read and
// dropped; only the key typed after the transfer acts.
TEST(Transfer, OtherKeysDuringABlockAreConsumedAndLost) {
    Harness h(R"(F8 @0.5 "AW" Right @3.0 Delete Home "y" @13.0 F9 "y" Backspace Enter @20 "1")");
    EXPECT_FALSE(h.exited());
    EXPECT_EQ(h.wav().samples().size(), kBlankTransferSamples);
    EXPECT_EQ(h.bells(), 0);
    EXPECT_EQ(h.message_field(), kBlankField);
    // Each key is read in the polling of the block that plays when it is typed: 0.5 s in
    // block 0, 3.0 s in block 2, 13.0 s in block 10 (blank blocks last 1.194 s).
    const std::vector<std::pair<std::string, int>> expected = {
        {"key 0x1E 0x41", 0},  {"key 0x11 0x57", 0},  {"key 0x4D 0xE0", 0},  {"key 0x53 0xE0", 2},
        {"key 0x47 0xE0", 2},  {"key 0x15 0x79", 2},  {"key 0x43 0x00", 10}, {"key 0x15 0x79", 10},
        {"key 0x0E 0x08", 10}, {"key 0x1C 0x0D", 10}, {"key 0x02 0x31", 11}};
    EXPECT_EQ(keys_by_block(h.trace(), 0x22C), expected);
    // Only the "1" acted: its glyph at column 0, the rest blank, the cursor behind it.
    EXPECT_NE(h.d().CHAR_BUF[0], kBlankColumn);
    EXPECT_GT(h.d().NEW_CURSOR, 0);
    for (int column = h.d().NEW_CURSOR; column < kColumns; ++column)
        EXPECT_EQ(h.d().CHAR_BUF[column], kBlankColumn) << column;
}

// An Esc that comes with the last sample of block 11 finds the transfer over: the command loop
// reads it as an ordinary key, which does nothing.
TEST(Transfer, EscAtTheEndOfTheLastBlockIsAnOrdinaryKey) {
    Harness h("F8 @14.331428571428571 Esc");  // 158004 / 11025 s
    EXPECT_EQ(h.wav().samples().size(), kBlankTransferSamples);
    EXPECT_EQ(keys_by_block(h.trace(), 0x22C),
              (std::vector<std::pair<std::string, int>>{{"key 0x01 0x1B", 11}}));
    EXPECT_EQ(port_writes(h.trace(), "key 0x01 0x1B"), std::vector<PortWrite>{});
    EXPECT_EQ(h.message_field(), kBlankField);
    EXPECT_EQ(h.bells(), 0);
    EXPECT_TRUE(h.pc().sound_card()->speaker_on());
}

// The block lengths are known before a block plays: together they are what a headless transfer
// of the same message plays.
TEST(Transfer, BlockLengthsAddUpToWhatATransferPlays) {
    struct Case {
        const char* keys;
        std::uint64_t first_block;
    };
    const Case cases[] = {{"", 13167}, {"F4 \"WWWW\" F1 \"QUELM\"", 0}};
    for (const Case& c : cases) {
        Harness before(c.keys);
        const BlockLengths plan = block_lengths(before.d().CHAR_BUF);
        Harness sent(std::string(c.keys) + " F8");
        EXPECT_EQ(std::accumulate(plan.begin(), plan.end(), std::uint64_t{0}),
                  sent.wav().samples().size())
            << c.keys;
        if (c.first_block) {
            EXPECT_EQ(plan[0], c.first_block);
        }
        EXPECT_EQ(plan[11], 13167u) << "the last screen is blank";
    }
}

// RECALC at the edges of the page test, with the data segment chosen to put the buffer there.
TEST(Playback, PageTestAtItsEdges) {
    constexpr std::uint16_t kBuffer = offsetof(DataArea, BUFFER);
    // The first byte at or after BUFFER whose offset is a multiple of 16: a segment can put it
    // at the first byte of a page.
    constexpr std::uint16_t kAligned = (kBuffer + 15) / 16 * 16;
    struct Case {
        const char* what;
        std::uint16_t offset;
        std::uint16_t segment;
        int data_length_from_room;  // DATA_LENGTH := room + this (room = bytes left in the page)
        bool fits;
    };
    // Segments that put the buffer about 13169 bytes before the end of page 0 and of page 3.
    const auto near_end = [](std::uint16_t offset, int page) {
        return static_cast<std::uint16_t>((page * 0x10000 + 0x10000 - 13169 - offset) / 16);
    };
    const Case cases[] = {
        {"room = DATA_LENGTH + 1", kBuffer, near_end(kBuffer, 0), -1, true},
        {"room = DATA_LENGTH", kBuffer, near_end(kBuffer, 0), 0, false},
        {"room = DATA_LENGTH + 1, page 3", kBuffer, near_end(kBuffer, 3), -1, true},
        {"room = DATA_LENGTH, page 3", kBuffer, near_end(kBuffer, 3), 0, false},
        {"first byte of page 1, no carry", 0, 0x1000, 0, false},
        {"first byte of page 1, by carry", kAligned, (0x10000 - kAligned) / 16, 0, false},
        {"first byte of page 2, by carry", kAligned, (0x20000 - kAligned) / 16, 0, false},
        {"middle of a page", kBuffer, 0x1000, -20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h("", {.data_segment = c.segment});
        const std::uint32_t address = pc::physical_address(c.segment, c.offset);
        const int room = (0x10000 - static_cast<int>(address & 0xFFFF)) & 0xFFFF;
        for (const int data_length : {room + c.data_length_from_room, 0}) {
            if (data_length < 0) continue;
            h.d().DATA_LENGTH = static_cast<std::uint16_t>(data_length);
            const bool fits = RECALC(h.editor(), c.offset);
            EXPECT_EQ(h.d().BUFFER_PAGE, address >> 16);
            EXPECT_EQ(h.d().LINEAR_ADDR, address & 0xFFFF);
            // A buffer at the first byte of a page is copied even with DATA_LENGTH 0.
            EXPECT_EQ(fits, data_length == 0 ? room != 0 : c.fits) << "DATA_LENGTH " << data_length;
        }
    }
}

// The same message sent with the data area at many segments: the card plays the same samples
// every time, from the stream area or from BUFFER2 block by block as the page test says.
TEST(Transfer, SamplesAreTheSameWhereverTheDataAreaLies) {
    constexpr std::uint32_t kBuffer = offsetof(DataArea, BUFFER);
    // Segments by where BUFFER starts in its page (its low 16 address bits).
    const auto segment_for = [](std::uint32_t page, std::uint32_t low) {
        return static_cast<std::uint16_t>((page * 0x10000 + low - kBuffer) / 16);
    };
    std::vector<std::uint16_t> segments = {
        0x0000,
        kDefaultDataSegment,
        segment_for(0, 0x10000 - 13169),  // room for the longest block and a few bytes more
        segment_for(0, 0x10000 - 13150),  // the blank blocks cross, the typed ones do not
        segment_for(0, 0x10000 - 11000),  // a page end among the typed blocks' lengths
        segment_for(1, 0x10000 - 1),      // one byte of room: every block is copied
        segment_for(2, 0x10000 - 25000),
        0x1FF0,  // the segment's top bits say page 1, the carry makes it page 2
        0x0FD8,
        static_cast<std::uint16_t>((pc::kMemoryBytes - sizeof(DataArea)) / 16),  // the highest
    };
    // BUFFER at the first byte of a page, where its offset allows it (the page test copies the
    // block then, though it would fit); RECALC's own test covers that edge in any case.
    if (kBuffer % 16 == 0) segments.push_back(segment_for(3, 0));
    const std::string script = std::string(kTypedMessage) + " F8";
    Harness reference_run(script);
    const std::vector<std::uint8_t> reference = reference_run.wav().samples();
    const std::vector<std::uint8_t> sent = message(reference_run);
    ASSERT_EQ(reference, expected_transfer(sent));

    int all_from_buffer = 0, all_from_buffer2 = 0, mixed = 0;
    for (const std::uint16_t segment : segments) {
        SCOPED_TRACE(hex("segment ", segment));
        Harness h(script, {.data_segment = segment});
        ASSERT_EQ(message(h), sent);
        EXPECT_EQ(h.wav().samples(), reference);
        EXPECT_EQ(port_writes(h.trace(), kF8Key), expected_transfer_writes(0x220, segment, sent));
        int copied = 0;
        for (int n = 0; n < 12; ++n) {
            const auto count = static_cast<std::uint16_t>(
                testing_support::expected_block_written(expected_frame(sent, n)).size() - 2);
            copied +=
                expected_play_address(segment, count) != pc::physical_address(segment, kBuffer);
        }
        all_from_buffer += copied == 0;
        all_from_buffer2 += copied == 12;
        mixed += copied > 0 && copied < 12;
    }
    EXPECT_GT(all_from_buffer, 0);
    EXPECT_GT(all_from_buffer2, 0);
    EXPECT_GT(mixed, 0);
}

}  // namespace
