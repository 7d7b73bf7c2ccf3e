// Sweeps of hard synthetic recordings: rooms, early reflections, loudspeakers and microphone
// chains, noise, codecs. However hard the room, a block reported good carries the columns sent.
#include "decode/room_sweep.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <random>
#include <string>

#include "decode/recordings.h"
#include "decode/signal_synth.h"
#include "support/process.h"
#include "support/test_files.h"

namespace {

// Recording `k` of the room sweep: a random hard room, its diffuse tail 6 to 16 dB under the
// direct sound in four of five.
room::Room hard_room(uint32_t k) {
    std::mt19937 random(k * 2654435761u + 1);
    std::uniform_real_distribution<double> unit(0, 1);
    room::Room r;
    r.seed = k + 1;
    r.highpass_hz = unit(random) < 0.6 ? 100 + 150 * unit(random) : 0;
    r.lowpass_hz = unit(random) < 0.4 ? 3400 + 1600 * unit(random) : 0;
    r.reflections = room::random_reflections(static_cast<int>(unit(random) * 6), k + 7);
    if (unit(random) < 0.8) {
        r.tail_below_db = 6 + 10 * unit(random);
        r.rt60_s = 0.3 + 0.7 * unit(random);
    }
    r.noise_snr_db = unit(random) < 0.6 ? 12 + 20 * unit(random) : 0;
    return r;
}

// A thousand recordings of two blocks each (about 45 s of the machine's time on two cores).
TEST(RoomSweep, NoBlockOfAThousandHardRoomsIsReportedGoodWithColumnsNotSent) {
    const room::SweepCounts counts = room::sweep(0, 1000, hard_room);
    const std::string summary = room::summary("room sweep", counts);
    EXPECT_EQ(counts.wrong_good.size(), 0u) << summary;
    // The band of good blocks: a loss shows, and so does a gain (then narrow the band to it).
    EXPECT_GE(counts.good, 1955);
    EXPECT_LE(counts.good, 1980);
    EXPECT_LE(counts.doubtful, 10);
    std::printf("%s\n", summary.c_str());
}

// Recording `k` of the harsh sweep: every room reverberant, its tail 0 to 10 dB under the direct
// sound (a microphone at desk distance and farther), with the rest of the hard rooms' parts.
room::Room harsh_room(uint32_t k) {
    std::mt19937 random(k * 2246822519u + 3);
    std::uniform_real_distribution<double> unit(0, 1);
    room::Room r;
    r.seed = k + 1;
    r.highpass_hz = unit(random) < 0.6 ? 100 + 150 * unit(random) : 0;
    r.lowpass_hz = unit(random) < 0.5 ? 3400 + 1600 * unit(random) : 0;
    r.reflections = room::random_reflections(static_cast<int>(unit(random) * 6), k + 11);
    r.tail_below_db = 10 * unit(random);
    r.rt60_s = 0.3 + 0.7 * unit(random);
    r.noise_snr_db = unit(random) < 0.6 ? 12 + 20 * unit(random) : 0;
    return r;
}

// A thousand recordings of two blocks each (about 90 s of the machine's time on two cores).
// Through these rooms readings go wrong in ways the checksum cannot see: two or three swaps of
// two bits of one tone, and slips by a pair of bits that hold by chance.
TEST(RoomSweep, NoBlockOfAThousandHarshRoomsIsReportedGoodWithColumnsNotSent) {
    const room::SweepCounts counts = room::sweep(0, 1000, harsh_room);
    const std::string summary = room::summary("harsh room sweep", counts);
    EXPECT_EQ(counts.wrong_good.size(), 0u) << summary;
    EXPECT_GE(counts.good, 1625);
    EXPECT_LE(counts.good, 1665);
    EXPECT_LE(counts.doubtful, 30);
    std::printf("%s\n", summary.c_str());
}

// The speech codecs a recording may have gone through (a phone call, a voice message, a
// messenger's voice note), as Debian's tools make them, deterministically: sox for GSM and
// AMR-NB, opus-tools for Opus at three rates. Each is the commands from a 16-bit WAV {in} to
// {out}.
struct Codec {
    const char* name;
    const char* program;
    const char* command;
};
const Codec kCodecs[] = {
    {"gsm", "sox", "sox -R {in} -r 8000 {mid}.gsm && sox -R {mid}.gsm -b 16 {out}"},
    {"amr-nb", "sox",
     "sox -R {in} -r 8000 -t amr-nb -C 7 {mid}.amr && sox -R {mid}.amr -b 16 {out}"},
    {"opus 12 kbit/s", "opusenc",
     "opusenc --quiet --bitrate 12 {in} {mid}.opus && opusdec --quiet {mid}.opus {out}"},
    {"opus 16 kbit/s", "opusenc",
     "opusenc --quiet --bitrate 16 {in} {mid}.opus && opusdec --quiet {mid}.opus {out}"},
    {"opus 24 kbit/s", "opusenc",
     "opusenc --quiet --bitrate 24 {in} {mid}.opus && opusdec --quiet {mid}.opus {out}"},
};

std::string filled_in(std::string text, const std::string& key, const std::string& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// Recording `k` through the room and then codec k % 5.
bool through_codec(uint32_t k, std::vector<float>& samples, int& rate_hz) {
    const Codec& codec = kCodecs[k % std::size(kCodecs)];
    const std::string base = recordings::scratch_path("codec_sweep_" + std::to_string(k));
    const std::string in = base + "_in.wav", out = base + "_out.wav";
    if (!synth::write_wav(in, samples, rate_hz, SF_FORMAT_WAV | SF_FORMAT_PCM_16)) return false;
    const std::string command =
        filled_in(filled_in(filled_in(codec.command, "{in}", testing_support::quoted(in)), "{mid}",
                            testing_support::quoted(base)),
                  "{out}", testing_support::quoted(out));
    const bool made = testing_support::run_command(command + " 2>&1").status == 0;
    if (made) samples = synth::read_audio(out, &rate_hz);
    for (const char* extension : {"_in.wav", "_out.wav", ".gsm", ".amr", ".opus"})
        std::remove((base + extension).c_str());
    return made && !samples.empty();
}

// Three hundred recordings of the room sweep's rooms, each then through a speech codec (about
// 25 s on two cores, a fifth of it in the codecs' programs).
TEST(RoomSweep, NoBlockOfRoomsThroughSpeechCodecsIsReportedGoodWithColumnsNotSent) {
    for (const Codec& codec : kCodecs)
        if (!testing_support::have_program(codec.program))
            GTEST_SKIP() << codec.program << " is not installed";
    const room::SweepCounts counts = room::sweep(0, 300, hard_room, through_codec);
    const std::string summary = room::summary("codec sweep", counts);
    EXPECT_EQ(counts.wrong_good.size(), 0u) << summary;
    EXPECT_GE(counts.good, 546);
    EXPECT_LE(counts.good, 576);
    EXPECT_LE(counts.doubtful, 10);
    std::printf("%s\n", summary.c_str());
}

}  // namespace
