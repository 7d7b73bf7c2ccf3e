// A recording read back into a message file: typed in the editor, sent with F8, recorded, and
// decoded by quelm-decode --save, through the real programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "message/message_file.h"
#include "support/harness.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::TempDir;

// Types `script` headless, saves the message and records what F8 (and the keys after it) sent.
void send(const TempDir& dir, const std::string& script) {
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before the editor is started to read it.
    std::ofstream(dir.path("k.keys")) << script;
    const auto r = run_command(
        std::string(QUELM_BINARY) + " --headless --keys " + quoted(dir.path("k.keys")) +
        " --save " + quoted(dir.path("typed.quelm")) + " --wav " + quoted(dir.path("sent.wav")));
    // A failed ASSERT here returns from this helper only. The calling test records the failure but
    // runs on, so its later checks may fail too for want of a recording.
    ASSERT_EQ(r.status, 0) << r.err;
}

// Needs the sent.wav that send() left in the same directory. The exit status goes back unchecked,
// because callers expect different ones: 0 for a whole transfer, 1 for an aborted one.
testing_support::CommandResult decode_and_save(const TempDir& dir, const std::string& options) {
    return run_command(std::string(QUELM_DECODE_BINARY) + " " + quoted(dir.path("sent.wav")) +
                       " --save " + quoted(dir.path("got.quelm")) + " " + options);
}

TEST(ReceivedMessage, MessagesTypedInEachFontComeBackAsTheEditorsOwnSaveWithTheirText) {
    const std::string texts[] = {"Fresh bread 7am!",  "Open: Mon-Fri, 9-5", "SALE 50% (today)",
                                 "Hello, World? 123", "TAXI RANK -> 200 m", "Back @ 2:30 pm."};
    TempDir dir;
    for (int font = 1; font <= 6; ++font) {
        const std::string& text = texts[font - 1];
        // Every round uses the same directory, so typed.quelm, sent.wav and got.quelm are made
        // afresh for each font.
        send(dir, testing_support::typed_in_font(font, text) + " F8");
        const auto r = decode_and_save(dir, "--json");
        ASSERT_EQ(r.status, 0) << r.err;
        // Compared byte for byte, so the decoder has to write the file exactly as the editor's own
        // save does, not just an equivalent message.
        EXPECT_EQ(read_file(dir.path("got.quelm")), read_file(dir.path("typed.quelm")))
            << "font " << font << ": " << text;
        std::string expected_text = text;
        // Only font 5 changes the expected text: "TAXI RANK -> 200 m" is looked for as "TAXI RANK
        // -> 200 M".
        if (font == 5)  // its lower case is its capitals
            std::transform(text.begin(), text.end(), expected_text.begin(), ::toupper);
        EXPECT_NE(r.out.find("\"text\": \"" + expected_text + "\""), std::string::npos)
            << "font " << font << ": " << r.out.substr(0, 300);
        EXPECT_NE(r.out.find("\"text_runs\": [{\"font\": " + std::to_string(font)),
                  std::string::npos)
            << r.out.substr(0, 300);
        // Run again without --json, since the plain report words the text and its font
        // differently.
        const auto report =
            run_command(std::string(QUELM_DECODE_BINARY) + " " + quoted(dir.path("sent.wav")));
        // The newlines at both ends make this match a line of its own, with nothing before the
        // text or after the font number.
        EXPECT_NE(report.out.find("\ntext: \"" + expected_text + "\" (font " +
                                  std::to_string(font) + ")\n"),
                  std::string::npos)
            << report.out.substr(report.out.size() - 200);
    }
}

TEST(ReceivedMessage, ScreensNotReceivedAreLeftUnlitAndNamed) {
    TempDir dir;
    // Esc aborts the transfer in block 4: blocks 4 to 11 never arrive.
    send(dir, testing_support::typed_in_font(1, "Screens one to four arrive, the rest is lost") +
                  " F8 @5 Esc");
    const auto r = decode_and_save(dir, "");
    // Status 1 marks a partial result. The message file is written all the same, and is parsed
    // below.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("screens 4, 5, 6, 7, 8, 9, 10, 11 had no good block"), std::string::npos)
        << r.err;
    auto typed = message::parse_message(read_file(dir.path("typed.quelm")));
    auto got = message::parse_message(read_file(dir.path("got.quelm")));
    // std::get throws on a variant that holds another alternative, so both parses are asserted to
    // be messages first.
    ASSERT_TRUE(std::holds_alternative<message::Message>(typed));
    ASSERT_TRUE(std::holds_alternative<message::Message>(got));
    const auto& sent = std::get<message::Message>(typed).columns;
    const auto& received = std::get<message::Message>(got).columns;
    // A block carries 24 columns, so block 4 starts at column 96, and the eight lost blocks cover
    // columns 96 to 287.
    for (int c = 4 * 24; c < 288; ++c) EXPECT_EQ(received[c], kBlankColumn) << c;
    // Blocks 0 to 3 end at column 95, but the character begun at column 90 runs on into block 4.
    // Columns 90 to 95 are therefore not compared.
    const int whole = 90;  // the columns before the character that block 4 cuts
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + whole, received.begin()));
    // Only the start of the text is matched, because its end depends on what is made of the cut
    // character.
    EXPECT_NE(r.out.find("\ntext: \"Screens one to four"), std::string::npos) << r.out;
}

// With no block received whole (no signal at all, or only the first half of a block), --save and
// --sign-picture replace nothing: a file there stays as it was, a new one is not made, and the
// message says why. One good block is enough to write both.
TEST(ReceivedMessage, NothingReceivedReplacesNoFile) {
    TempDir dir;
    send(dir, R"("Kept" F8)");
    const std::string wav = read_file(dir.path("sent.wav"));
    // The chunk's tag and its size field take 4 bytes each, so the samples start 8 bytes after the
    // start of "data".
    const std::size_t data_at = wav.find("data") + 8;
    // This is 6615 bytes, which at one byte a sample is 0.6 s of sound.
    constexpr std::size_t kFirstBlockHalf = 11025 * 6 / 10;  // its leader and half its bytes
    std::ofstream(dir.path("cut.wav"), std::ios::binary)
        << wav.substr(0, data_at + kFirstBlockHalf);
    // Unsigned 8-bit samples rest at 0x80, so this is silence exactly as long as the real
    // recording, under the same header.
    std::ofstream(dir.path("quiet.wav"), std::ios::binary)
        << wav.substr(0, data_at) << std::string(wav.size() - data_at, '\x80');
    for (const char* recording : {"quiet.wav", "cut.wav"}) {
        // Both outputs are reset on each pass, so a file written in the first pass cannot affect
        // the second. Removing a file that is not there is no error.
        std::ofstream(dir.path("keep.quelm")) << "mine\n";
        fs::remove(dir.path("new.png"));
        const auto r = run_command(
            std::string(QUELM_DECODE_BINARY) + " " + quoted(dir.path(recording)) + " --save " +
            quoted(dir.path("keep.quelm")) + " --sign-picture " + quoted(dir.path("new.png")));
        // No signal at all gives status 3; a signal without a whole block gives 1, as other
        // partial results do.
        EXPECT_EQ(r.status, std::string(recording) == "quiet.wav" ? 3 : 1) << recording << r.err;
        EXPECT_EQ(read_file(dir.path("keep.quelm")), "mine\n") << recording;
        EXPECT_FALSE(fs::exists(dir.path("new.png"))) << recording;
        EXPECT_NE(r.err.find("--save: '" + dir.path("keep.quelm") +
                             "' is left as it was: no block was received whole"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("--sign-picture: '" + dir.path("new.png") + "' is not written"),
                  std::string::npos)
            << r.err;
    }
    // The same two options with the uncut recording show that the refusals above came from the
    // recordings and not from the options.
    const auto whole = decode_and_save(dir, "--sign-picture " + quoted(dir.path("new.png")));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(read_file(dir.path("got.quelm")), read_file(dir.path("typed.quelm")));
    EXPECT_TRUE(fs::exists(dir.path("new.png")));
}

TEST(ReceivedMessage, AnOutputThatCannotBeWrittenIsFoundBeforeDecoding) {
    TempDir dir;
    // No text is typed, as the test needs only a valid recording: the output path is then the one
    // thing that can fail.
    send(dir, "F8");
    const auto r =
        run_command(std::string(QUELM_DECODE_BINARY) + " " + quoted(dir.path("sent.wav")) +
                    " --save " + quoted(dir.path("no/such/m.quelm")));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no/such"), std::string::npos) << r.err;
    // Empty standard output shows that the error came before any report was printed.
    EXPECT_EQ(r.out, "");
    const auto to_stdout = run_command(std::string(QUELM_DECODE_BINARY) + " " +
                                       quoted(dir.path("sent.wav")) + " --save -");
    EXPECT_EQ(to_stdout.status, 2);
    EXPECT_NE(to_stdout.err.find("--save cannot be -"), std::string::npos) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, "");
}

}  // namespace
