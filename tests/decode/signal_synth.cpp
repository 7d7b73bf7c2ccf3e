/*
 * Builds test transmissions as 8-bit samples, turns them into floats and carries audio to and from
 * files. Frames and their sound come from the support code's expected-transfer functions;
 * message_samples joins such blocks end to end, and block_offsets renders the same sequence to
 * tell where each begins. For a block that reads two ways, ambiguous_pair picks two bits and their
 * bursts in the finished samples are replaced.
 */
#include "decode/signal_synth.h"

#include <sndfile.h>

#include <random>

#include "support/transfer_expect.h"

namespace synth {

// Frames and samples come from the transfer tests' construction from the rules, so that the
// receiver is tested against the same independent transmitter.
Frame frame_for(const Message& message, int block) {
    return testing_support::expected_frame(message, block);
}

std::vector<uint8_t> block_samples(const Frame& frame) {
    return testing_support::expected_block_played(frame);
}

std::vector<uint8_t> message_samples(const Message& message, int count, int first_block) {
    std::vector<uint8_t> out;
    for (int b = first_block; b < first_block + count; ++b) {
        const std::vector<uint8_t> block = block_samples(frame_for(message, b));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// The bit places step 7, 5, 3, 1 because the odd ones are sounded in the low tone. The bytes
// compared run from 2 to 22, so the first two and the last are never picked. If none differ the
// result is all zeros, told apart by its even bit.
AmbiguousPair ambiguous_pair(const Frame& frame) {
    for (int byte = 2; byte + 1 < 23; ++byte)
        for (int bit = 7; bit >= 1; bit -= 2)
            if (((frame[byte] ^ frame[byte + 1]) >> bit) & 1) return {byte, byte + 1, bit};
    return {};
}

std::vector<uint8_t> message_samples_with_ambiguous_block(const Message& message, int block) {
    const Frame frame = frame_for(message, block);
    const AmbiguousPair pair = ambiguous_pair(frame);
    std::vector<uint8_t> samples = block_samples(frame);
    const auto low = testing_support::low_tone_cycle();
    const auto high = testing_support::high_tone_cycle();
    // Where each burst starts: after the leader and the lead-in, the low burst (2 or 4 cycles) and
    // the high burst (3 or 6) of each pair of bits in turn.
    const auto burst_samples = [&](int byte, int bit) {
        const bool one = (frame[byte] >> bit) & 1;
        return bit % 2 ? (one ? 4 : 2) * low.size() : (one ? 6 : 3) * high.size();
    };
    // A burst's position depends on the value of every bit before it, so their lengths are summed:
    // byte 2, bit 5 has 2 * 8 + 7 - 5 = 18 bursts ahead of it.
    const auto burst_start = [&](int byte, int bit) {
        size_t at = testing_support::kExpectedLeader + std::size(testing_support::kExpectedLeadIn);
        for (int b = 0; b < byte * 8 + 7 - bit; ++b) at += burst_samples(b / 8, 7 - b % 8);
        return at;
    };
    // The later burst first, so that the earlier one's start stays where it was.
    for (const int byte : {pair.second_byte, pair.first_byte}) {
        const bool one = (frame[byte] >> pair.bit) & 1;
        // The two bits differ, so one burst gets three cycles plus 3 samples and the other three
        // cycles less 3. With a 16-sample cycle that is 51 and 45 in place of 64 and 32: both
        // pairs sum to 96, so the block keeps its length and block_offsets still holds.
        const size_t length =
            3 * low.size() + (one ? kAmbiguousLeanSamples : -kAmbiguousLeanSamples);
        std::vector<uint8_t> burst;
        for (size_t n = 0; n < length; ++n) burst.push_back(low[n % low.size()]);
        const auto from =
            samples.begin() + static_cast<std::ptrdiff_t>(burst_start(byte, pair.bit));
        const auto to = from + static_cast<std::ptrdiff_t>(burst_samples(byte, pair.bit));
        // erase returns the place just after the removed burst, where the new one goes in. Both
        // calls can invalidate iterators, so from and to are worked out anew in each pass.
        samples.insert(samples.erase(from, to), burst.begin(), burst.end());
    }
    std::vector<uint8_t> out;
    for (int b = 0; b < 12; ++b) {
        const std::vector<uint8_t> one_block =
            b == block ? samples : block_samples(frame_for(message, b));
        out.insert(out.end(), one_block.begin(), one_block.end());
    }
    return out;
}

// Block lengths vary with the bits, a 1 sounding longer than a 0, so offsets are summed from
// rendered blocks, not multiplied out.
std::vector<size_t> block_offsets(const Message& message) {
    std::vector<size_t> offsets;
    size_t at = 0;
    for (int b = 0; b < 12; ++b) {
        offsets.push_back(at);
        at += block_samples(frame_for(message, b)).size();
    }
    return offsets;
}

Message test_message() {
    Message message{};
    // The fixed seed gives the same message on every run; drawing starts at column 72, the first
    // of block 3.
    std::mt19937 random(288);
    for (int c = 0; c < 288; ++c) {
        const int block = c / 24;
        if (block == 0)
            message[c] = 0x7F;
        else if (block == 1)
            message[c] = 0x00;
        else if (block == 2)
            message[c] = (c % 2) ? 0x55 : 0x2A;
        else
            message[c] = random() & 0x7F;
    }
    return message;
}

std::array<uint8_t, 24> screen(const Message& message, int block) {
    std::array<uint8_t, 24> columns{};
    for (int i = 0; i < 24; ++i) columns[i] = message[24 * block + i];
    return columns;
}

std::vector<float> to_float(const std::vector<uint8_t>& samples) {
    std::vector<float> out;
    out.reserve(samples.size());
    // 128 is the resting level: 0 becomes -1, 128 becomes 0 and 255 becomes 127/128.
    for (uint8_t s : samples) out.push_back((s - 128) / 128.0f);
    return out;
}

bool write_wav_u8(const std::string& path, const std::vector<uint8_t>& samples, int rate_hz) {
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    // Raw bytes: the samples exactly as the card plays them, no float round trip.
    const auto n = static_cast<sf_count_t>(samples.size());
    const bool ok = sf_write_raw(file, samples.data(), n) == n;
    // Closing is tested first so that the file is closed even after a short write.
    return sf_close(file) == 0 && ok;
}

bool write_wav(const std::string& path, const std::vector<float>& samples, int rate_hz,
               int format) {
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const sf_count_t n = static_cast<sf_count_t>(samples.size());
    const bool ok = sf_writef_float(file, samples.data(), n) == n;
    return sf_close(file) == 0 && ok;
}

std::vector<float> read_audio(const std::string& path, int* rate_hz) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<float> first;
    // Only frames really read are kept, one value from each: in stereo, indexes 0, 2, 4 and so on.
    for (sf_count_t f = 0; f < got; ++f) first.push_back(interleaved[f * info.channels]);
    if (rate_hz) *rate_hz = info.samplerate;
    return first;
}

}  // namespace synth
