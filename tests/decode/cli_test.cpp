// The quelm-decode program: options, exit statuses, and what it prints for good, cut and bad
// recordings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "decode/recordings.h"
#include "support/columns.h"
#include "support/programs.h"
#include "support/test_files.h"

namespace {

using testing_support::run_decoder;

using testing_support::quoted;
using testing_support::run_command;

// The sign's seven rows of 288 dots, joined from the four display lines the text prints.
std::vector<std::string> sign_rows(const std::string& out) {
    // Rows grow left to right over four passes, each heading adding one more piece to all seven
    // strings. When a heading is missing the result is an empty vector, which cannot equal the
    // seven rows that rows_of makes.
    std::vector<std::string> rows(7);
    for (int line = 1; line <= 4; ++line) {
        const std::string head = "sign, line " + std::to_string(line) + " of 4";
        const size_t at = out.find(head);
        if (at == std::string::npos) return {};
        // Reading starts after the newline that ends the heading's line, so anything printed
        // behind "of 4" is skipped and the next seven lines are taken as the rows, in order.
        std::istringstream in(out.substr(out.find('\n', at) + 1));
        for (std::string& row : rows) {
            std::string part;
            std::getline(in, part);
            row += part;
        }
    }
    return rows;
}

// Puts a message into the shape sign_rows returns, so the two compare directly: string r is row r,
// character c is column c, '#' for a lit dot and '.' for an unlit one.
std::vector<std::string> rows_of(const synth::Message& message) {
    std::vector<std::string> rows(7, std::string(288, '.'));
    for (int c = 0; c < 288; ++c)
        for (int r = 0; r < 7; ++r)
            if (testing_support::dot_lit(message[c], r)) rows[r][c] = '#';
    return rows;
}

// Writes the synthesized message with its end missing. Blocks 0 to 6 stay whole, and block 7 keeps
// enough samples for its control byte to be read but not its checksum, which is what the
// cut-recording test looks for.
std::string cut_recording() {
    const recordings::Source& source = recordings::synthesized();
    const std::string cut = recordings::scratch_path("cut.wav");
    const std::vector<size_t> offsets = synth::block_offsets(source.expected);
    std::vector<uint8_t> samples = synth::message_samples(source.expected);
    samples.resize(offsets[7] + 5000);  // into the tones of block 7
    synth::write_wav_u8(cut, samples);
    return cut;
}

TEST(Cli, HelpAndVersion) {
    const auto help = run_decoder("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"usage: quelm-decode", "FILE", "--json", "--help", "--version"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const auto version = run_decoder("--version");
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" test; the version number itself is left open.
    EXPECT_EQ(version.out.rfind("quelm-decode ", 0), 0u) << version.out;
}

// The message goes to standard error and standard output stays empty, so a caller reading the
// output never takes an error for a result. An unknown option is tried both before and after the
// FILE.
TEST(Cli, BadCommandLinesExitWith2AndSayWhy) {
    const std::string wav = quoted(recordings::synthesized().wav);
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"--frobnicate " + wav, "unknown option '--frobnicate'"},
        {wav + " -x", "unknown option '-x'"},
        {"", "no FILE given"},
        {"--json", "no FILE given"},
        {wav + " " + wav, "one FILE only"},
    };
    for (const Case& c : cases) {
        const auto result = run_decoder(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_NE(result.err.find("quelm-decode: " + c.message), std::string::npos)
            << c.arguments << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << c.arguments;
    }
}

TEST(Cli, UnreadableFilesExitWith2NamingTheFile) {
    const std::string text = recordings::scratch_path("text.wav");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the decoder opens the file.
    std::ofstream(text) << "hello\n";
    const std::string missing = recordings::scratch_path("missing.wav");
    for (const std::string& file : {text, missing}) {
        const auto result = run_decoder(quoted(file));
        EXPECT_EQ(result.status, 2) << file;
        EXPECT_EQ(result.err.rfind("quelm-decode: " + file + ": ", 0), 0u) << result.err;
    }
}

TEST(Cli, ACompleteRecordingShowsEveryScreenAndTheSign) {
    const recordings::Source& source = recordings::synthesized();
    const auto result = run_decoder(quoted(source.wav));
    EXPECT_EQ(result.status, 0) << result.err;
    for (int b = 0; b < 12; ++b) {
        char line[64];
        // Control bytes count up from 0xD0, so block 7 has 0xD7 and block 10 has 0xDA; block 11
        // would be 0xDB by that sum but is marked as last with 0xFB. The pattern stops after
        // "start " to leave the time unchecked. The longest line takes 53 characters, which fits
        // the buffer.
        std::snprintf(line, sizeof line, "block %d: control 0x%02X, %s, checksum ok, start ", b,
                      b == 11 ? 0xFB : 0xD0 + b, b == 11 ? "last" : "not last");
        EXPECT_NE(result.out.find(line), std::string::npos) << line;
    }
    // Screen 2 is the checker: its first row is 24 dots alternating from unlit.
    EXPECT_NE(result.out.find("\n.#.#.#.#.#.#.#.#.#.#.#.#\n#.#.#.#.#.#.#.#.#.#.#.#.\n"),
              std::string::npos);
    EXPECT_EQ(sign_rows(result.out), rows_of(source.expected));
    EXPECT_NE(result.out.find("complete: blocks 0 to 11 all good"), std::string::npos);
}

TEST(Cli, JsonHasEveryBlocksColumns) {
    const recordings::Source& source = recordings::synthesized();
    const auto result = run_decoder("--json " + quoted(source.wav));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind(
                  "{\"file\": \"" + source.wav + "\", \"rate\": 11025, \"complete\": true", 0),
              0u)
        << result.out.substr(0, 200);
    for (int b = 0; b < 12; ++b) {
        // JSON gives the control byte in decimal: 215 for block 7 (0xD7) and 251 for block 11
        // (0xFB). Matching one long string also fixes the order of the fields.
        std::string block = "{\"index\": " + std::to_string(b) +
                            ", \"control\": " + std::to_string(b == 11 ? 0xFB : 0xD0 + b) +
                            ", \"last\": " + (b == 11 ? "true" : "false") +
                            ", \"checksum_ok\": true, \"status\": \"ok\", \"start_s\": ";
        EXPECT_NE(result.out.find(block), std::string::npos) << block;
        std::string columns = "\"columns\": [";
        // Block b carries columns 24 * b to 24 * b + 23 of the message, so block 2 has 48 to 71.
        // The "]}" in the search below also demands that the list ends there and that it is the
        // block's last field.
        for (int c = 0; c < 24; ++c)
            columns += (c ? ", " : "") + std::to_string(source.expected[24 * b + c]);
        EXPECT_NE(result.out.find(columns + "]}"), std::string::npos) << "block " << b;
    }
    // The substring searches above cannot tell whether the whole document is valid JSON, so a real
    // parser loads it where python3 is present; without python3 this step is passed over.
    if (run_command("python3 -c pass").status == 0) {
        const std::string json = recordings::scratch_path("out.json");
        std::ofstream(json) << result.out;
        const auto check = run_command(
            "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
            "assert len(d[\"blocks\"]) == 12 and all(len(b[\"columns\"]) == 24 for b in "
            "d[\"blocks\"])' " +
            quoted(json));
        EXPECT_EQ(check.status, 0) << check.err;
    }
}

// Exit status 1 means the file was read but the message is not whole, as opposed to 2 for a file
// or command line that cannot be used.
TEST(Cli, ACutRecordingExitsWith1AndSaysWhatIsMissing) {
    const std::string cut = cut_recording();
    const auto text = run_decoder(quoted(cut));
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("block 7: control 0xD7, not last, checksum not received, start "),
              std::string::npos);
    EXPECT_NE(text.out.find("\n  -- incomplete after "), std::string::npos);
    EXPECT_NE(text.out.find("incomplete: no good block 7, 8, 9, 10, 11\n"), std::string::npos)
        << text.out;
    const std::vector<std::string> rows = sign_rows(text.out);
    // Seven good screens fill columns 0 to 167; the remaining 5 * 24 = 120 columns, 168 to 287,
    // must print as '?', which keeps "not received" apart from an unlit dot.
    EXPECT_EQ(rows[0].substr(7 * 24), std::string(5 * 24, '?'));

    const auto json = run_decoder("--json " + quoted(cut));
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"complete\": false, \"missing\": [7, 8, 9, 10, 11]"),
              std::string::npos);
    EXPECT_NE(json.out.find("\"status\": \"incomplete\""), std::string::npos);
}

TEST(Cli, ReadsStandardInputAndEscapesTheFileNameInJson) {
    const recordings::Source& source = recordings::synthesized();
    const auto piped = run_decoder("- < " + quoted(source.wav));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(sign_rows(piped.out), rows_of(source.expected));

    // On disk the name is say "hi"\.wav, holding both characters that JSON must escape with a
    // backslash. copy_file throws if its target already exists, so this scratch name has to be
    // unused.
    const std::string odd = recordings::scratch_path("say \"hi\"\\.wav");
    std::filesystem::copy_file(source.wav, odd);
    const auto json = run_decoder("--json -- " + quoted(odd));
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("say \\\"hi\\\"\\\\.wav\""), std::string::npos)
        << json.out.substr(0, 200);
}

// A rate the receiver cannot read is a bad file, as a rate of 0 is: exit status 2.
TEST(Cli, ARateTooLowToCarryTheTonesIsABadFile) {
    // 3999 is one below the lowest accepted rate of 4000, so it tests the limit itself, and 2000
    // lies well under it. The samples are the same in both rounds; the rate given to the writer is
    // what differs.
    for (const unsigned rate : {2000u, 3999u}) {
        const std::string slow = recordings::scratch_path("slow.wav");
        synth::write_wav_u8(slow, synth::message_samples(synth::test_message(), 1), rate);
        const auto result = run_decoder(quoted(slow));
        EXPECT_EQ(result.status, 2) << rate;
        EXPECT_EQ(result.err, "quelm-decode: " + slow + ": the sample rate " +
                                  std::to_string(rate) + " Hz is outside 4000 Hz to 1000000 Hz\n")
            << result.err;
    }
}

}  // namespace
