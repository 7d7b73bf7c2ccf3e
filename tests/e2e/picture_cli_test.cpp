// Pictures through the real programs: a PNG loaded and inserted headless as one character, sent
// with its dots, and the sign picture that the editor and the receiver draw of one transfer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "message/message_file.h"
#include "support/png_pictures.h"
#include "support/programs.h"
#include "support/test_files.h"

namespace {

using testing_support::decoder_command;
using testing_support::quelm_command;

using testing_support::quoted;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::TempDir;

// A 20 x 7 frame with a diagonal in it, dark on light.
const std::vector<std::string> kLogo = testing_support::art(
    20, 7, [](int x, int y) { return y == 0 || y == 6 || x == 0 || x == 19 || x == y * 3; });

// Gives the byte that column x of the logo should have in a message: row y lights bit y, and bit 7
// is added on the first column only. Column 0 is lit in all seven rows, so it gives 0x80 | 0x7F =
// 0xFF; column 3 is lit in rows 0, 1 and 6 and gives 0x43. Valid for x from 0 to 19, with no range
// check.
std::uint8_t logo_column(int x) {
    std::uint8_t byte = x == 0 ? 0x80 : 0x00;
    for (int y = 0; y < 7; ++y)
        if (kLogo[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
            byte |= static_cast<std::uint8_t>(1u << y);
    return byte;
}

message::Message saved_message(const std::string& path) {
    auto parsed = message::parse_message(read_file(path));
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot
    // stand in a function that returns one. A file that does not parse is recorded as a failure
    // and a blank message is handed back, so the caller can go on.
    EXPECT_TRUE(std::holds_alternative<message::Message>(parsed)) << path;
    return std::holds_alternative<message::Message>(parsed) ? std::get<message::Message>(parsed)
                                                            : message::blank_message();
}

TEST(PictureCli, APictureLoadsAsOneCharacterAndIsSentWithItsDots) {
    TempDir dir;
    const std::string logo = dir.path("logo.png");
    testing_support::write_bytes(
        logo, testing_support::make_png(kLogo, testing_support::PngKind::kPalette));
    // The keys come through the pipe, as --keys - reads them from standard input. F8 sends the
    // message that --load put in, so one run yields both the sound and the saved message that the
    // checks below compare.
    const auto sent =
        run_command("echo F8 | " + quelm_command("--headless --keys - --load " + quoted(logo) +
                                                 " --wav " + quoted(dir.path("o.wav")) +
                                                 " --save " + quoted(dir.path("m.quelm"))));
    ASSERT_EQ(sent.status, 0) << sent.err;
    const message::Message loaded = saved_message(dir.path("m.quelm"));
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(loaded.columns[static_cast<std::size_t>(x)], logo_column(x)) << x;
    // The first column after the picture must be untouched, which shows that loading stops at its
    // width. The cursor at 20 stands just behind the picture, where the key cases below start.
    EXPECT_EQ(loaded.columns[20], kBlankColumn);
    EXPECT_EQ(loaded.cursor, 20);
    // The receiver reads the same dots back from the sound.
    const auto received = run_command(
        decoder_command(quoted(dir.path("o.wav")) + " --save " + quoted(dir.path("r.quelm"))));
    ASSERT_EQ(received.status, 0) << received.err;
    const message::Message heard = saved_message(dir.path("r.quelm"));
    // All columns are compared, not just the picture's 20, so stray dots heard further on fail as
    // well. The mask limits the comparison to the dot bits; a difference in the other bits of a
    // column is accepted.
    for (int x = 0; x < kColumns; ++x)
        EXPECT_EQ(heard.columns[static_cast<std::size_t>(x)] & kDotBits,
                  loaded.columns[static_cast<std::size_t>(x)] & kDotBits)
            << x;

    // One character: the cursor steps over it whole, and Delete and Backspace take it whole.
    struct Case {
        const char* keys;
        int cursor;
        // Whether the whole message is empty after the keys. A Delete or Backspace that took a
        // single column would leave 19 columns of the logo and fail here.
        bool blank;
    } cases[] = {{"Left", 0, false},
                 {"Left Right", 20, false},
                 {"Left Delete", 0, true},
                 {"Backspace", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case loads the picture afresh, so it starts with the cursor at 20 whatever the case
        // before did. For example, Left goes to 0 in one step, not to 19.
        const auto r = run_command("echo " + std::string(c.keys) + " | " +
                                   quelm_command("--headless --keys - --load " + quoted(logo) +
                                                 " --save " + quoted(dir.path("k.quelm"))));
        // All cases save to the same k.quelm, so a failed run has to stop the test here; otherwise
        // the file of the case before could be read as this one's result.
        ASSERT_EQ(r.status, 0) << r.err;
        const message::Message after = saved_message(dir.path("k.quelm"));
        EXPECT_EQ(after.cursor, c.cursor);
        EXPECT_EQ(message::is_blank(after), c.blank);
    }
}

TEST(PictureCli, InsertPutsThePictureAtTheCursorOrSaysHowManyColumnsAreFree) {
    TempDir dir;
    const std::string logo = dir.path("logo.png");
    // The same picture as in the load test but stored as RGBA instead of palette, so the expected
    // columns from logo_column hold for both kinds.
    testing_support::write_bytes(logo,
                                 testing_support::make_png(kLogo, testing_support::PngKind::kRgba));
    // Text, with the cursor moved back to column 7 (after the first letter).
    message::Message text = message::blank_message();
    // Two characters of seven columns, at 0 to 6 and 7 to 13. Each starts with 0xFF, which has bit
    // 7 set as in logo_column, and goes on with 0x41, which has not.
    for (int c = 0; c < 14; ++c)
        text.columns[static_cast<std::size_t>(c)] = c % 7 == 0 ? 0xFF : 0x41;
    text.cursor = 7;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program is started on it.
    std::ofstream(dir.path("text.quelm")) << message::format_message(text);
    const auto r = run_command(quelm_command("--headless --load " + quoted(dir.path("text.quelm")) +
                                             " --insert " + quoted(logo) + " --save " +
                                             quoted(dir.path("m.quelm"))));
    ASSERT_EQ(r.status, 0) << r.err;
    const message::Message m = saved_message(dir.path("m.quelm"));
    // 34 columns are the 14 of text plus the 20 of the picture. Columns 0 to 6 keep the first
    // letter, 7 to 26 hold the logo, and 27 to 33 hold the second letter moved right by 20, so
    // column 27 is compared with text column 7.
    for (int c = 0; c < 34; ++c) {
        const std::uint8_t expected = c < 7    ? text.columns[static_cast<std::size_t>(c)]
                                      : c < 27 ? logo_column(c - 7)
                                               : text.columns[static_cast<std::size_t>(c - 20)];
        EXPECT_EQ(m.columns[static_cast<std::size_t>(c)], expected) << "column " << c;
    }
    // The cursor ends behind the inserted picture: 7 + 20.
    EXPECT_EQ(m.cursor, 27);

    // Lit dots at column 275: twelve unlit columns after them cannot make room for twenty.
    text.columns[275] = 0x01;
    std::ofstream(dir.path("full.quelm")) << message::format_message(text);
    const auto refused = run_command(
        quelm_command("--headless --load " + quoted(dir.path("full.quelm")) + " --insert " +
                      quoted(logo) + " --save " + quoted(dir.path("never.quelm"))));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("20 columns wide and 12 columns are free"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("logo.png"), std::string::npos) << refused.err;
    // A refused insertion also stops the save, so no file with the unchanged text appears under
    // the requested name.
    EXPECT_FALSE(std::filesystem::exists(dir.path("never.quelm")));
}

TEST(PictureCli, BadPicturesAndOptionsAreNamedAndNothingRuns) {
    TempDir dir;
    // No dot is lit in this picture, so it is the width of the image itself that gets it refused,
    // not the extent of its dots.
    testing_support::write_bytes(
        dir.path("wide.png"),
        testing_support::make_png(testing_support::art(300, 7, [](int, int) { return false; }),
                                  testing_support::PngKind::kGrey));
    // The eight signature bytes are right and what follows is no chunk, so the file passes for a
    // PNG until its contents are read.
    std::ofstream(dir.path("broken.png")) << "\x89PNG\r\n\x1a\nnot really";
    struct Case {
        std::string command;
        std::string said;
    } cases[] = {
        {quelm_command("--headless --load " + quoted(dir.path("wide.png"))),
         "300 x 7 pixels, too wide"},
        {quelm_command("--headless --insert " + quoted(dir.path("wide.png"))), "300 x 7 pixels"},
        {quelm_command("--headless --load " + quoted(dir.path("broken.png"))), "broken.png"},
        {quelm_command("--headless --insert " + quoted(dir.path("missing.png"))), "missing.png"},
        {quelm_command("--headless --animate"), "--animate needs --sign-picture"},
        {quelm_command("--sign-picture x.png"), "needs --headless"},
        {decoder_command("--animate x.wav"), "--animate needs --sign-picture"},
        {decoder_command("--sign-picture - x.wav"), "--sign-picture cannot be -"},
    };
    for (const Case& c : cases) {
        // Every command also asks for a save, which gives the loop a file whose absence shows that
        // the run stopped early. The options go to both programs, as the decoder takes --save too.
        const auto r = run_command(c.command + " --save " + quoted(dir.path("never.quelm")));
        EXPECT_EQ(r.status, 2) << c.command;
        // The status alone does not tell one refusal from another; the text ties it to the
        // intended cause, such as the missing --sign-picture and not the x.wav that was never
        // made.
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.command << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path("never.quelm"))) << c.command;
    }
}

// The big-endian 32-bit value at `at`.
std::uint32_t be32(const std::string& bytes, std::size_t at) {
    // The cast to an unsigned byte comes first because char may be signed, and a byte such as 0x89
    // would otherwise fill the higher bits with ones. Bytes 00 00 01 2C give 300. The caller must
    // make sure that at + 3 is inside the string.
    return std::uint32_t{std::uint8_t(bytes[at])} << 24 |
           std::uint32_t{std::uint8_t(bytes[at + 1])} << 16 |
           std::uint32_t{std::uint8_t(bytes[at + 2])} << 8 | std::uint8_t(bytes[at + 3]);
}

// How many chunks of `type` the PNG holds.
int chunk_count(const std::string& png, const std::string& type) {
    int count = 0;
    // Chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and
    // 4 of checksum, so the step is 12 plus the length: an IHDR with 13 bytes of data at 8 puts
    // the next chunk at 33.
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(png, at))
        count += png.compare(at + 4, 4, type) == 0;
    return count;
}

// Whether the animation chunks (fcTL, fdAT) number themselves 0, 1, 2, ... in file order, as a
// viewer needs to play them.
bool animation_in_sequence(const std::string& png) {
    // The number expected in the next animation chunk. It is the first field of the data in both
    // types, at offset 8 of the chunk, and the two types share one count. A picture with no such
    // chunk passes, which the still case relies on.
    std::uint32_t next = 0;
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(png, at))
        if (png.compare(at + 4, 4, "fcTL") == 0 || png.compare(at + 4, 4, "fdAT") == 0)
            if (be32(png, at + 8) != next++) return false;
    return true;
}

TEST(PictureCli, TheEditorAndTheReceiverDrawOneTransferAsTheSamePicture) {
    TempDir dir;
    // The leading space lets the option be appended directly to either command. Both passes write
    // the same file names, so the files left after the loop are those of the animated pass.
    for (const std::string animate : {"", " --animate"}) {
        SCOPED_TRACE(animate.empty() ? "still" : "animated");
        // The single quotes keep the shell from removing the double quotes, which the key script
        // needs around typed text.
        const auto sent = run_command("echo 'F3 \"Open 9-5\" Tab Tab Tab Tab \"Sat 10-2\" F8' | " +
                                      quelm_command("--headless --keys - --wav " +
                                                    quoted(dir.path("o.wav")) + " --sign-picture " +
                                                    quoted(dir.path("editor.png")) + animate));
        ASSERT_EQ(sent.status, 0) << sent.err;
        const auto received =
            run_command(decoder_command(quoted(dir.path("o.wav")) + " --sign-picture " +
                                        quoted(dir.path("receiver.png")) + animate));
        ASSERT_EQ(received.status, 0) << received.err;
        const std::string editor = read_file(dir.path("editor.png"));
        // Two empty results would compare equal below, so the picture must first be shown to have
        // contents.
        ASSERT_GT(editor.size(), 100u);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
        EXPECT_TRUE(editor == read_file(dir.path("receiver.png")));
        EXPECT_EQ(chunk_count(editor, "acTL"), animate.empty() ? 0 : 1);
        // An animated PNG has one fcTL chunk for each frame, so this fixes the animation at 12
        // frames. The number of fdAT chunks is left open, since a frame's data may be split.
        EXPECT_EQ(chunk_count(editor, "fcTL"), animate.empty() ? 0 : 12);
        EXPECT_GT(chunk_count(editor, "IDAT"), 0);
        EXPECT_EQ(chunk_count(editor, "fdAT") > 0, !animate.empty());
        EXPECT_TRUE(animation_in_sequence(editor));
    }
    // Half a transfer: the screens without a good block are drawn as not received.
    const auto cut = run_command("head -c 60000 " + quoted(dir.path("o.wav")) + " > " +
                                 quoted(dir.path("cut.wav")) + " && " +
                                 decoder_command(quoted(dir.path("cut.wav")) + " --sign-picture " +
                                                 quoted(dir.path("cut.png"))));
    // Cutting the bytes leaves the WAV header announcing the full length, so the receiver has to
    // cope with sound that ends early. It reports status 1, unlike the 2 of a refused command, and
    // still draws the picture.
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path("cut.png")));
    EXPECT_NE(read_file(dir.path("cut.png")), read_file(dir.path("editor.png")));
}

}  // namespace
