// quelm-decode as a tool on a live path: streams on standard input, JSON Lines, the channel
// that carries the signal, cut leaders, damaged files, bad files in our words and failed
// writes, each through the real program.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "decode/recordings.h"
#include "message/message_file.h"
#include "support/programs.h"
#include "support/test_files.h"

namespace {

using testing_support::count_of;
using testing_support::run_decoder;

using testing_support::quoted;
using testing_support::run_command;

// Replaces whatever is at `path` with exactly these bytes, so a test can build a malformed file,
// or damage the same one twice, without an audio library setting its header right.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary: it flushes and closes at the end of this statement, so the bytes
    // are in the file before a decoder is started on it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Writes interleaved float frames in any libsndfile format.
bool write_frames(const std::string& path, const std::vector<float>& interleaved, int channels,
                  int format, int rate_hz = synth::kRateHz) {
    // Zeroed first, since libsndfile takes the whole struct and just three of its fields are set
    // here.
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    // A frame is one sample for each channel, so 2000 interleaved values in two channels are 1000
    // frames. `channels` must not be 0, and values short of a whole last frame are left out.
    const auto frames = static_cast<sf_count_t>(interleaved.size() / channels);
    // The result is kept instead of returned at once, so that the file is closed after a short
    // write too. The close has its own check, because data still buffered may fail to be written
    // just then.
    const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

// The message's samples with 0.3 s of silence before and after, as a recorder would catch it.
std::vector<float> padded_message() {
    // 3300 samples at 11025 Hz are 0.299 s.
    std::vector<float> samples(3300, 0.0f);
    const std::vector<float> message =
        synth::to_float(synth::message_samples(recordings::synthesized().expected));
    samples.insert(samples.end(), message.begin(), message.end());
    // The size already counts the leading silence and the message, so this adds another 3300 zeros
    // behind them.
    samples.resize(samples.size() + 3300, 0.0f);
    return samples;
}

// The input stays open while block 0 is waited for, so its report has to come from the samples
// alone and cannot be set off by the end of the stream.
TEST(LiveTool, AStreamFedSlowlyReportsBlockZeroWhileTheRestIsStillComing) {
    const recordings::Source& source = recordings::synthesized();
    const std::vector<uint8_t> wav = testing_support::read_file_bytes(source.wav);
    // The samples follow a 44-byte WAV header and take one byte each, so a sample offset plus 44
    // is a byte offset in the file.
    const size_t block1 = 44 + synth::block_offsets(source.expected)[1];
    testing_support::PipedProgram program({QUELM_DECODE_BINARY, "-"});
    // Block 0 and the first half of block 1's leader, in small writes as a recorder makes them.
    for (size_t at = 0; at < block1 + 1000; at += 500)
        ASSERT_TRUE(program.write(wav.data() + at, std::min<size_t>(500, block1 + 1000 - at)));
    // The text goes as far as the checksum, so a block reported early with a bad reading does not
    // pass. The wait is at most 20 s.
    EXPECT_TRUE(program.wait_for_output("block 0: control 0xD0, not last, checksum ok", 20000))
        << program.output();
    // Nothing past block 1's leader has been sent yet, so a line for block 1 here would be made
    // up.
    EXPECT_EQ(program.output().find("block 1:"), std::string::npos);
    // Goes on at the very byte where the loop stopped: its last write is cut down to end at block1
    // + 1000, so the stream has neither a gap nor a repeat.
    ASSERT_TRUE(program.write(wav.data() + block1 + 1000, wav.size() - block1 - 1000));
    EXPECT_EQ(program.finish(), 0) << program.output();
    EXPECT_EQ(count_of(program.output(), ", checksum ok, start "), 12u);
    EXPECT_NE(program.output().find("complete: blocks 0 to 11 all good"), std::string::npos);
}

// SIGTERM, SIGINT or SIGHUP while a stream comes ends the receiver with what came so far: the
// summary line, and --save written with the screens received lit, nothing half-written left.
TEST(LiveTool, AnEndSignalKeepsWhatWasReceived) {
    const recordings::Source& source = recordings::synthesized();
    const std::vector<uint8_t> wav = testing_support::read_file_bytes(source.wav);
    const size_t block1 = 44 + synth::block_offsets(source.expected)[1];
    // Each signal gets a new process and the same input, so all three are held to the same result.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string saved = recordings::scratch_path("signalled.quelm");
        // The path is the same in each round. A file left by the round before would pass the
        // checks below even if this process saved nothing.
        std::filesystem::remove(saved);
        testing_support::PipedProgram program({QUELM_DECODE_BINARY, "--save", saved, "-"});
        ASSERT_TRUE(program.write(wav.data(), block1 + 1000));
        // The signal must wait for this line: sent sooner, it could end the program before block 0
        // was decoded, and there would be nothing to save.
        ASSERT_TRUE(program.wait_for_output("block 0: control 0xD0", 20000)) << program.output();
        // Status 1 is a transfer with blocks missing, not a death by the signal: the program has
        // to catch it, write its summary and the file, and then exit.
        EXPECT_EQ(program.end_by(signal), 1) << signal << ": " << program.output();
        EXPECT_NE(program.output().find("incomplete: no good block 1, 2,"), std::string::npos)
            << program.output();
        // Parsing the saved file shows that it is a whole message file, though 11 of the 12 blocks
        // never came.
        auto message = message::parse_message(testing_support::read_file(saved));
        ASSERT_TRUE(std::holds_alternative<message::Message>(message)) << signal;
        const auto& columns = std::get<message::Message>(message).columns;
        // A block holds 24 columns, so 0 to 23 are block 0 and must match what was sent, while 24
        // to 47 belong to block 1 and must be empty. The mask leaves the top bit of each column
        // out of the comparison.
        for (int c = 0; c < 48; ++c)
            EXPECT_EQ(columns[c] & 0x7F, c < 24 ? source.expected[c] & 0x7F : 0) << c;
        // Looks through the whole folder the file was saved in, as a temporary file left behind
        // would stand beside it under another name.
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(saved).parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                << entry.path();
    }
}

TEST(LiveTool, JsonOnAStreamIsOneObjectPerLine) {
    const std::string wav = quoted(recordings::synthesized().wav);
    const auto result =
        run_command("cat " + wav + " | " + quoted(QUELM_DECODE_BINARY) + " --json -");
    EXPECT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::vector<std::string> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(line);
    // Twelve blocks and one summary. A blank line or a stray message on standard output would
    // change the count.
    ASSERT_EQ(objects.size(), 13u) << result.out;
    // `rfind` with position 0 looks at the start of the line and nowhere else. The comma after the
    // index keeps 1 from matching 10 or 11.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(
            objects[i].rfind("{\"type\": \"block\", \"index\": " + std::to_string(i) + ",", 0), 0u)
            << objects[i];
    EXPECT_EQ(objects[12].rfind("{\"type\": \"summary\", \"file\": \"-\", \"rate\": 11025, "
                                "\"complete\": true, \"missing\": []",
                                0),
              0u)
        << objects[12];
    // The checks above need no Python. Where it is not installed the test ends here and passes on
    // those alone.
    if (run_command("python3 -c pass").status != 0) return;
    const std::string json = recordings::scratch_path("lines.json");
    std::ofstream(json) << result.out;
    // A real JSON parser reads each line by itself, which finds bad quoting or a missing comma
    // that the prefix checks above cannot see.
    const auto check = run_command(
        "python3 -c 'import json,sys; o=[json.loads(l) for l in open(sys.argv[1])]; "
        "assert [x[\"type\"] for x in o] == [\"block\"]*12 + [\"summary\"]; "
        "assert all(len(x[\"columns\"]) == 24 for x in o[:12]); "
        "assert o[12][\"blocks_found\"] == 12 and o[12][\"damage\"] == []' " +
        quoted(json));
    EXPECT_EQ(check.status, 0) << check.err;
}

// The decoder has to find the channel with the signal when none is named, and keep to the named
// one even when the signal is in the other.
TEST(LiveTool, TheSignalOnlyInChannelTwoDecodes) {
    // A fixed seed gives the same hiss in each run, so the result for channel 1 does not vary.
    std::mt19937 random(2);
    std::normal_distribution<float> hiss(0, 0.01f);
    std::vector<float> stereo;
    // Each sample becomes one stereo frame: hiss first, for channel 1, then the message, for
    // channel 2.
    for (float s : padded_message()) {
        stereo.push_back(hiss(random));
        stereo.push_back(s);
    }
    const std::string wav = recordings::scratch_path("channel2.wav");
    ASSERT_TRUE(write_frames(wav, stereo, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    struct Case {
        std::string options;
        int status;
        std::string out;
    };
    // The first two cases must give the same line, one by choosing the channel and one by being
    // told. The third shows that a named channel is not swapped for a better one.
    const Case cases[] = {
        {"", 0, "12 blocks found in channel 2 of 2\n"},
        {"--channel 2", 0, "12 blocks found in channel 2 of 2\n"},
        {"--channel 1", 3, "0 blocks found in channel 1 of 2\n"},  // hiss alone: no signal
    };
    for (const Case& c : cases) {
        const auto result = run_decoder(c.options + " " + quoted(wav));
        EXPECT_EQ(result.status, c.status) << c.options << result.err;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << c.options << "\n" << result.out;
    }
    // A pipe cannot be rewound after the channels are compared, so the choice has to work on
    // samples as they arrive.
    const auto piped =
        run_command("cat " + quoted(wav) + " | " + quoted(QUELM_DECODE_BINARY) + " -");
    EXPECT_EQ(piped.status, 0) << piped.err;
    const auto json = run_decoder("--json " + quoted(wav));
    EXPECT_NE(json.out.find("\"channels\": 2, \"channel\": 2"), std::string::npos) << json.out;

    const auto beyond = run_decoder("--channel 3 " + quoted(wav));
    EXPECT_EQ(beyond.status, 2);
    // Compared whole, so a second line or a library's own message on standard error would fail it.
    EXPECT_EQ(beyond.err,
              "quelm-decode: " + wav + ": there is no channel 3: the recording has 2\n");
    // Zero, no number, a number with something after it, a negative one and nothing at all. The
    // quotes around the option's value matter for the last: without them the shell would drop it
    // and the file name would be taken as the channel.
    for (const char* bad : {"0", "x", "2x", "-1", ""}) {
        const auto result = run_decoder("--channel '" + std::string(bad) + "' " + quoted(wav));
        EXPECT_EQ(result.status, 2) << bad;
        EXPECT_NE(result.err.find("give a channel number from 1"), std::string::npos) << result.err;
    }
}

TEST(LiveTool, ARecordingCutInsideTheFirstLeaderGivesAllTwelveBlocks) {
    const recordings::Source& source = recordings::synthesized();
    const std::vector<uint8_t> samples = synth::message_samples(source.expected);
    // The cuts are in samples. 0 is the uncut recording, which must not be called short, and 2047
    // leaves the least of the leader.
    for (size_t cut : {0, 300, 1103, 1800, 2047}) {
        const std::string wav =
            recordings::scratch_path("leader-cut-" + std::to_string(cut) + ".wav");
        ASSERT_TRUE(synth::write_wav_u8(wav, {samples.begin() + cut, samples.end()}));
        const auto result = run_decoder(quoted(wav));
        EXPECT_EQ(result.status, 0) << cut << "\n" << result.out;
        EXPECT_EQ(count_of(result.out, ", checksum ok, start "), 12u) << cut;
        // Just the first block lost part of its leader, so the note must come once, and not for
        // the eleven blocks behind it.
        EXPECT_EQ(count_of(result.out, "  -- short leader: "), cut ? 1u : 0u) << cut;
        if (cut) {
            // What is left of the leader begins with the file, so the block's start is 0.000 s and
            // the note stands right under that line.
            EXPECT_NE(result.out.find("start 0.000 s\n  -- short leader: "), std::string::npos)
                << result.out;
        }
    }
    // Uses the file the loop wrote for the cut of 1103 samples, which took 0.100 s off the leader.
    // The text matches any remainder from 0.080 s to just under 0.090 s.
    const auto json =
        run_decoder("--json " + quoted(recordings::scratch_path("leader-cut-1103.wav")));
    EXPECT_NE(json.out.find("\"leader_s\": 0.08"), std::string::npos) << json.out;
    EXPECT_EQ(count_of(json.out, "\"leader_short\": true"), 1u);
}

TEST(LiveTool, ADamagedFlacIsReadPastItsDamageWhichIsNamed) {
    const std::string flac = recordings::scratch_path("whole.flac");
    ASSERT_TRUE(write_frames(flac, padded_message(), 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    std::vector<uint8_t> bytes = testing_support::read_file_bytes(flac);
    // 64 zeroed bytes in the middle of the file leave the FLAC header and the frames on both sides
    // intact, so decoding can start again behind the hole.
    std::fill_n(bytes.begin() + bytes.size() / 2, 64, 0);
    const std::string damaged = recordings::scratch_path("damaged.flac");
    write_bytes(damaged, bytes);

    const auto text = run_decoder(quoted(damaged));
    EXPECT_EQ(text.status, 1);
    // The damage may fall across the border of two blocks, so up to two of the twelve may be lost.
    EXPECT_GE(count_of(text.out, ", checksum ok, start "), 10u) << text.out;
    char length[32];  // read to its end
    // The length expected is that of the undamaged recording: the samples lost must still count as
    // time, or every block after the damage would be reported too early.
    std::snprintf(length, sizeof length, ": %.3f s, ", padded_message().size() / 11025.0);
    EXPECT_NE(text.out.find(length), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\ndamage at "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(": the FLAC data is damaged; 0."), std::string::npos) << text.out;
    const auto json = run_decoder("--json " + quoted(damaged));
    EXPECT_NE(json.out.find("\"damage\": [{\"at_s\": "), std::string::npos) << json.out;
    // Standard input that is a file is read past the damage too, and so is a pipe, which cannot
    // seek: from the stream's next intact frame, the times kept by the frame's sample number.
    const auto redirected = run_decoder("- < " + quoted(damaged));
    EXPECT_GE(count_of(redirected.out, ", checksum ok, start "), 10u);
    const auto piped =
        run_command("cat " + quoted(damaged) + " | " + quoted(QUELM_DECODE_BINARY) + " -");
    EXPECT_EQ(piped.status, 1);
    EXPECT_GE(count_of(piped.out, ", checksum ok, start "), 10u) << piped.out;
    // The pipe must report the same full length as the file did, though it cannot seek to find
    // where the audio goes on.
    EXPECT_NE(piped.out.find(length), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find(": the FLAC data is damaged; 0."), std::string::npos) << piped.out;
    // Where nothing intact follows, the report says so.
    std::fill(bytes.begin() + bytes.size() / 2, bytes.end(), 0x5A);
    // Overwrites the same file, now with everything from the middle on replaced, so that no later
    // frame is left to go on from.
    write_bytes(damaged, bytes);
    const auto rest =
        run_command("cat " + quoted(damaged) + " | " + quoted(QUELM_DECODE_BINARY) + " -");
    EXPECT_NE(rest.out.find(": the FLAC data is damaged; nothing after it could be read"),
              std::string::npos)
        << rest.out;
}

TEST(LiveTool, EveryReportLineFitsAHundredColumnsAndHelpSaysWhatAQuestionMarkIs) {
    const recordings::Source& source = recordings::synthesized();
    std::vector<uint8_t> samples = synth::message_samples(source.expected);
    // 1500 samples lie within the first leader, so block 0 can still be read and its line carries
    // the note on the short leader, which makes the report wider.
    samples.erase(samples.begin(), samples.begin() + 1500);
    samples.resize(synth::block_offsets(source.expected)[7]);  // cut inside block 6
    const std::string wav = recordings::scratch_path("r.wav");
    ASSERT_TRUE(synth::write_wav_u8(wav, samples));
    const auto result = run_decoder(quoted(wav));
    EXPECT_EQ(result.status, 1);
    // Makes sure the report does hold the mark that the help text is then asked to explain.
    EXPECT_NE(result.out.find("?"), std::string::npos);
    std::istringstream lines(result.out);
    // The size is in bytes, so a character that takes several bytes counts for more than its one
    // column and the limit is, if anything, stricter.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
    const auto help = run_decoder("--help");
    EXPECT_NE(help.out.find("'?' marks dots that were not received"), std::string::npos);
    for (const char* option : {"--channel", "--listen", "--device", "--list-devices"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(LiveTool, BadFilesAreNamedInOurOwnWords) {
    std::vector<uint8_t> wav = testing_support::read_file_bytes(recordings::synthesized().wav);
    std::vector<uint8_t> rate0 = wav, channels0 = wav, channels1025 = wav;
    // In a WAV header the sample rate is the four bytes from 24 and the channel count the two
    // bytes from 22, so each copy is wrong in one field and good in the rest.
    std::fill_n(rate0.begin() + 24, 4, 0);
    std::fill_n(channels0.begin() + 22, 2, 0);
    // The count is stored low byte first: 1025 is 0x0401, so byte 22 gets 0x01 and byte 23 gets
    // 0x04. It is one more than the most that can be read.
    channels1025[22] = 1025 & 0xFF;
    channels1025[23] = 1025 >> 8;
    std::mt19937 random(14);
    // An ID3 tag header that gives a tag of 16 bytes. The first 16 random bytes fill the tag and
    // the other 4984 stand where the audio should be, so the file is taken for an MP3 but has no
    // sound in it. The fixed seed keeps chance from making a valid frame in some runs.
    std::vector<uint8_t> junk_mp3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 16};
    for (int i = 0; i < 5000; ++i) junk_mp3.push_back(static_cast<uint8_t>(random()));
    // 30 bytes end inside the format chunk, which runs to byte 36: enough to know a WAV file by,
    // too little to read its format.
    const std::vector<uint8_t> cut_header(wav.begin(), wav.begin() + 30);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    // The last three have no usable header: no bytes at all, a RIFF mark cut off before it says
    // what it holds, and plain text under a name that is no recording's.
    const Case cases[] = {
        {"rate0.wav", rate0, "the WAV header gives a sample rate of 0 Hz"},
        {"channels0.wav", channels0, "the WAV header gives 0 channels"},
        {"channels1025.wav", channels1025,
         "the WAV header gives 1025 channels; at most 1024 can be read"},
        {"junk.mp3", junk_mp3, "a damaged MP3 file: no audio frame in it can be read"},
        {"cut.wav", cut_header, "a damaged WAV file: its header cannot be read"},
        {"empty.wav", {}, "an empty file, not a recording"},
        {"riff.wav",
         {'R', 'I', 'F', 'F', 'g'},
         "not a recording: it is in none of the audio formats"},
        {"notes.txt", {'h', 'i', '\n'}, "not a recording: it is in none of the audio formats"},
    };
    for (const Case& c : cases) {
        const std::string path = recordings::scratch_path(c.name);
        write_bytes(path, c.bytes);
        const auto result = run_decoder(quoted(path));
        EXPECT_EQ(result.status, 2) << c.name;
        // One line, ours: nothing the libraries print on their own gets through.
        EXPECT_EQ(result.err.rfind("quelm-decode: " + path + ": " + c.message, 0), 0u)
            << c.name << ": " << result.err;
        EXPECT_EQ(count_of(result.err, "\n"), 1u) << c.name << ": " << result.err;
        // A file that cannot be read gives no report, so a script reading standard output does not
        // take an empty result for a decoded one.
        EXPECT_TRUE(result.out.empty()) << c.name;
    }
}

TEST(LiveTool, AFailedWriteToStandardOutputExitsWith1AndSaysWhy) {
    const std::string wav = quoted(recordings::synthesized().wav);
    // Text, JSON, a redirected file and the help each have to notice the failure. A short output
    // such as the help may sit in a buffer until the end, so the error can show as late as the
    // last flush.
    for (const std::string& arguments :
         {wav, "--json " + wav, "- < " + wav, std::string("--help")}) {
        const auto result =
            run_command("{ " + quoted(QUELM_DECODE_BINARY) + " " + arguments + " > /dev/full; }");
        EXPECT_EQ(result.status, 1) << arguments;
        EXPECT_EQ(result.err,
                  "quelm-decode: cannot write standard output: No space left on device\n")
            << arguments;
    }
}

TEST(LiveTool, ZerosOnStandardInputAreReadInConstantMemory) {
    // 64 MiB, in the KiB that the measurement gives. The 300 MB sent are about 293000 KiB, so
    // holding them in memory would go far over it.
    constexpr long kLimitKib = 64 * 1024;
    const std::string decoder = quoted(QUELM_DECODE_BINARY);
    // Bare zeros are no recording, and are refused at once.
    const auto bare =
        testing_support::run_measured("head -c 300000000 /dev/zero | " + decoder + " -");
    EXPECT_EQ(bare.status, 2);
    EXPECT_LT(bare.max_rss_kib, kLimitKib);
    // Behind a WAV header of unknown length (as a live recorder writes it) all 300 MB are read:
    // 16-bit mono at 48 kHz, 3125 s.
    const std::vector<uint8_t> header = {
        'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A',  'V',  'E',  'f',  'm',  't',
        ' ', 16,  0,   0,   0,    1,    0,    1,    0,   0x80, 0xBB, 0,    0,    0x00, 0x77,
        1,   0,   2,   0,   16,   0,    'd',  'a',  't', 'a',  0xFF, 0xFF, 0xFF, 0xFF};
    const std::string head = recordings::scratch_path("unbounded-header.wav");
    // The header's fields are stored low byte first: 0xBB80 is 48000 Hz, and 0x17700 is 96000
    // bytes a second. 300000000 / 96000 gives the 3125 s looked for below.
    write_bytes(head, header);
    const auto zeros =
        testing_support::run_measured("(cat " + quoted(head) + "; head -c 300000000 /dev/zero) | " +
                                      decoder + " --json - | grep -q '\"duration_s\": 3125.0000'");
    // A pipeline's status is that of its last command, so 0 here says that grep found the
    // duration, not how the decoder ended.
    EXPECT_EQ(zeros.status, 0);
    EXPECT_LT(zeros.max_rss_kib, kLimitKib);
}

// A WAV stream whose header gives the usual unknown length is read past the 4 GiB that the
// header's 32-bit length can give: 32-bit float mono at 11025 Hz, over 4 GiB of silence (27
// hours) and then a transfer, which is decoded whole, in constant memory.
TEST(LiveTool, AWavStreamOfUnknownLengthIsReadPastFourGibibytes) {
    const std::string sent = recordings::scratch_path("past-4-gib.wav");
    // The transfer comes from the sending program itself, typed in on standard input and written
    // to a WAV file.
    const auto typed = run_command("echo 'F1 \"Past 4 GiB\" F8' | " + quoted(QUELM_BINARY) +
                                   " --headless --keys - --wav " + quoted(sent));
    ASSERT_EQ(typed.status, 0) << typed.err;
    const std::vector<uint8_t> wav = testing_support::read_file_bytes(sent);
    std::vector<uint8_t> samples;
    // Skips the 44-byte header, then turns each 8-bit sample into a float: 128 is silence and
    // gives 0, 0 gives -1 and 255 gives 127/128.
    for (size_t i = 44; i < wav.size(); ++i) {
        const float sample = (static_cast<float>(wav[i]) - 128.0f) / 128.0f;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&sample);
        // Appends the float's four bytes as they lie in memory. WAV wants the low byte first, so
        // this counts on a little-endian machine.
        samples.insert(samples.end(), bytes, bytes + 4);
    }
    const std::vector<uint8_t> header = {
        'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A',  'V',  'E',  'f',  'm',  't',
        ' ', 16,  0,   0,   0,    3,    0,    1,    0,   0x11, 0x2B, 0,    0,    0x44, 0xAC,
        0,   0,   4,   0,   32,   0,    'd',  'a',  't', 'a',  0xFF, 0xFF, 0xFF, 0xFF};
    const std::string head = recordings::scratch_path("past-4-gib-header.wav");
    const std::string tail = recordings::scratch_path("past-4-gib-transfer.f32");
    write_bytes(head, header);
    // This part is bare samples with no header of its own, so that behind the silence it simply
    // goes on as the same stream.
    write_bytes(tail, samples);
    // 4294971296 bytes are 1073742824 samples of four bytes. A length not divisible by 4 would
    // shift each float of the transfer, and a 32-bit byte count would have wrapped round to 4000
    // by its start.
    constexpr long long kSilenceBytes = (1LL << 32) + 4000;  // a whole number of frames past it
    // The silence is made as it is read and never stored on disk. `tail` keeps the report's last
    // line and `grep -x` must match all of it, so a status of 0 means that the twelve blocks were
    // good.
    const auto read = testing_support::run_measured(
        "(cat " + quoted(head) + "; head -c " + std::to_string(kSilenceBytes) + " /dev/zero; cat " +
        quoted(tail) + ") | " + quoted(QUELM_DECODE_BINARY) + " - | tail -n 1 | grep -qx " +
        quoted("complete: blocks 0 to 11 all good"));
    EXPECT_EQ(read.status, 0);
    EXPECT_LT(read.max_rss_kib, 64 * 1024);
}

}  // namespace
