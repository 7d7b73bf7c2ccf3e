// End to end: the editor types a message and sends it, quelm-decode reads the recording.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio_in/audio_file.h"
#include "decode/recordings.h"
#include "decode/test_files.h"

namespace {

using testing_files::quoted;

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in: in a
// helper it would leave the helper and the test would run on. The do/while makes it one statement.
// Tests place it first, before they touch the recording.
#define REQUIRE_EDITOR()                                                                           \
    do {                                                                                           \
        if (!recordings::from_editor().unavailable.empty())                                        \
            GTEST_SKIP() << "the editor cannot record: " << recordings::from_editor().unavailable; \
    } while (0)

// A file that cannot be opened gives an empty string, not an error.
std::string editor_text(const std::string& relative) {
    std::ifstream in(std::string(QUELM_SOURCE_DIR) + "/" + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EditorTransfer, TheProgramShowsTheTwelveScreensTheEditorSent) {
    REQUIRE_EDITOR();
    const recordings::Source& source = recordings::from_editor();
    // Guards the comparison below: a nearly blank message would match a nearly blank decode and
    // prove little. The 12 screens hold 12 * 24 * 7 = 2016 dots.
    int lit = 0;
    for (uint8_t column : source.expected) lit += std::popcount(column);
    ASSERT_GT(lit, 300) << "the screenshot shows too little of the message";

    const auto result =
        testing_files::run_command(quoted(QUELM_DECODE_BINARY) + " " + quoted(source.wav));
    EXPECT_EQ(result.status, 0) << result.err;
    size_t good = 0;
    // The search resumes one character past each hit, so no line is counted twice.
    for (size_t at = 0; (at = result.out.find(", checksum ok, ", at)) != std::string::npos; ++at)
        ++good;
    EXPECT_EQ(good, 12u);
    // Each screen as the editor's view shows it.
    for (int b = 0; b < 12; ++b) {
        std::string rows;
        for (int r = 0; r < 7; ++r) {
            // Bit r of a column byte is the dot in row r, with bit 0 at the top: a column of 0x01
            // puts its '#' in the first line printed and '.' in the other six.
            for (int c = 0; c < 24; ++c) rows += (source.expected[24 * b + c] >> r) & 1 ? '#' : '.';
            rows += '\n';
        }
        // The colon belongs to the search text: without it "block 1" would also be found in "block
        // 10" and "block 11".
        const std::string head = "block " + std::to_string(b) + ": ";
        const size_t at = result.out.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        // The picture starts on the line after the heading. It is 7 lines of 24 dots and a
        // newline, 175 characters, compared as one piece.
        EXPECT_EQ(result.out.substr(result.out.find('\n', at) + 1, rows.size()), rows) << head;
    }
    EXPECT_NE(result.out.find("complete: blocks 0 to 11 all good"), std::string::npos);
}

TEST(EditorTransfer, BlockStartsFollowTheBlockLengths) {
    REQUIRE_EDITOR();
    const audio_in::FileDecode result = audio_in::decode_file(recordings::from_editor().wav);
    ASSERT_TRUE(result.ok());
    const auto& blocks = result.recording.blocks;
    ASSERT_EQ(blocks.size(), 12u);
    EXPECT_NEAR(blocks[0].start_s, 0.0, 0.0005);
    // Back to back: a block lasts 2735 samples plus the tones of its 24 bytes.
    for (int b = 0; b + 1 < 12; ++b) {
        // Bits go out highest first, and the tone length depends on the bit's value and on whether
        // its place is even or odd. A byte 0xAA has ones in the four even places and zeros in the
        // odd ones: 4 * 64 + 4 * 24 = 352 samples. A byte 0x00 takes 224 and 0xFF takes 448, so
        // the start of each block depends on the contents of those before it.
        int samples = 2735;
        for (uint8_t byte : blocks[b].frame)
            for (int bit = 0; bit < 8; ++bit) {
                const bool one = (byte >> (7 - bit)) & 1;
                samples += bit % 2 == 0 ? (one ? 64 : 32) : (one ? 48 : 24);
            }
        // The tolerance of 0.0005 s is about 5.5 samples, less than the 8 samples between the
        // shortest tone and the next longer one, so one misjudged bit shows.
        EXPECT_NEAR(blocks[b + 1].start_s - blocks[b].start_s, samples / 11025.0, 0.0005)
            << "block " << b;
    }
}

TEST(EditorTransfer, FontOneLetterAHasItsKnownColumns) {
    REQUIRE_EDITOR();
    if (editor_text("src/model/fonts/font_1.inc").find("placeholder") != std::string::npos)
        GTEST_SKIP() << "font 1 still has placeholder glyphs";
    const std::string wav = recordings::scratch_path("letter_a.wav");
    const std::string why =
        recordings::run_editor("F1 \"A\" F8", wav, recordings::scratch_path("letter_a.png"));
    ASSERT_EQ(why, "");
    const audio_in::FileDecode result = audio_in::decode_file(wav);
    ASSERT_TRUE(result.ok());
    ASSERT_TRUE(result.recording.complete());
    const decode::SignColumns sign = result.recording.sign();
    const std::vector<uint8_t> a(sign.begin(), sign.begin() + 8);
    // Bit 0 is the top row. 0x3C lights rows 2 to 5 for the left leg, 0x09 lights rows 0 and 3 for
    // the top and the crossbar, and the two zero columns are blank space after the letter.
    EXPECT_EQ(a, (std::vector<uint8_t>{0x3C, 0x0A, 0x09, 0x09, 0x09, 0x3E, 0x00, 0x00}));
}

TEST(EditorTransfer, EscDuringTheTransferLeavesTheBlocksSentBeforeIt) {
    REQUIRE_EDITOR();
    const std::string wav = recordings::scratch_path("aborted.wav");
    const std::string why = recordings::run_editor("F1 \"ABC\" F2 \"de\" F8 @5.0 Esc", wav,
                                                   recordings::scratch_path("aborted.png"));
    ASSERT_EQ(why, "");
    const audio_in::FileDecode result = audio_in::decode_file(wav);
    ASSERT_TRUE(result.ok()) << result.error;
    const decode::Recording& recording = result.recording;
    EXPECT_NEAR(recording.duration_s, 5.0, 0.01);
    // Blocks of 0.76 to 1.19 s: 4 to 6 of them end before 5 s, the one after is cut.
    const auto& blocks = recording.blocks;
    ASSERT_GE(blocks.size(), 4u);
    // The last block may be cut, so it counts as whole only if its status is kOk. Calling back()
    // relies on the size check just above.
    const size_t whole =
        blocks.back().status == decode::BlockStatus::kOk ? blocks.size() : blocks.size() - 1;
    for (size_t b = 0; b < whole; ++b) {
        EXPECT_EQ(blocks[b].status, decode::BlockStatus::kOk) << "block " << b;
        // The transfer starts with block 0 and skips none, so position and index agree.
        EXPECT_EQ(blocks[b].index, static_cast<int>(b));
    }
    EXPECT_FALSE(recording.complete());
    std::vector<int> missing;
    // A cut block is as missing as one never sent: with whole = 5 the list is 5 to 11, even if
    // part of block 5 was heard.
    for (int i = static_cast<int>(whole); i < 12; ++i) missing.push_back(i);
    EXPECT_EQ(recording.missing(), missing);
    // Where the abort falls in a block's tones, that block is there and incomplete.
    if (whole < blocks.size()) {
        EXPECT_EQ(blocks.back().status, decode::BlockStatus::kIncomplete);
        EXPECT_LT(blocks.back().start_s, 5.0);
    }
    const auto program =
        testing_files::run_command(quoted(QUELM_DECODE_BINARY) + " " + quoted(wav));
    // Status 1 means the recording was read but is not complete.
    EXPECT_EQ(program.status, 1);
    EXPECT_NE(program.out.find("incomplete: no good block " + std::to_string(whole)),
              std::string::npos)
        << program.out;
}

}  // namespace
