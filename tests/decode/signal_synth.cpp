#include "decode/signal_synth.h"

#include <sndfile.h>

#include <random>

namespace synth {

namespace {

constexpr std::array<uint8_t, 16> kLow = {127, 173, 211, 237, 246, 237, 211, 173,
                                          128, 82,  44,  18,  9,   18,  44,  82};
constexpr std::array<uint8_t, 8> kHigh = {127, 211, 246, 211, 128, 44, 9, 44};
constexpr std::array<uint8_t, 88> kRampUp = {
    127, 147, 170, 189, 199, 197, 183, 159, 128, 94, 65, 44, 35, 41, 60, 90,  //
    127, 165, 197, 220, 229, 222, 200, 167, 128, 87, 52, 28, 20, 27, 51, 85,  //
    127, 169, 205, 229, 238, 230, 206, 170, 128, 84, 48, 22, 14, 22, 47, 83,  //
    127, 171, 208, 233, 242, 234, 208, 171, 128, 82, 45, 20, 11, 19, 45, 82,  //
    127, 209, 244, 210, 128, 44,  10,  44,                                    //
    127, 210, 245, 210, 128, 44,  9,   44,                                    //
    127, 210, 245, 210, 128, 44,  9,   44};
constexpr std::array<uint8_t, 88> kRampDown = {
    127, 172, 210, 236, 245, 236, 210, 172, 128, 82, 44, 18, 9,  18, 44, 82,  //
    127, 172, 210, 236, 245, 236, 210, 172, 128, 82, 44, 18, 10, 19, 44, 82,  //
    127, 172, 209, 235, 243, 234, 209, 171, 128, 83, 46, 21, 13, 22, 47, 84,  //
    127, 170, 206, 230, 238, 229, 204, 169, 128, 86, 52, 29, 22, 31, 54, 88,  //
    127, 196, 224, 195, 128, 60,  35,  63,                                    //
    127, 188, 211, 184, 128, 74,  55,  79,                                    //
    127, 169, 182, 162, 128, 102, 99,  115};

template <size_t N>
void append(std::vector<uint8_t>& out, const std::array<uint8_t, N>& table, int times = 1) {
    for (int t = 0; t < times; ++t) out.insert(out.end(), table.begin(), table.end());
}

}  // namespace

Frame frame_for(const Message& message, int block) {
    Frame frame{};
    frame[0] = 0xAA;
    frame[1] = static_cast<uint8_t>(0xD0 | block | (block == 11 ? 0x20 : 0));
    for (int i = 0; i < 24; ++i) {
        const uint8_t inverted = ~message[24 * block + i];
        for (int r = 0; r < 7; ++r) {
            const int bit = (inverted >> (6 - r)) & 1;
            frame[2 + 3 * r + i / 8] |= bit << (7 - i % 8);
        }
    }
    for (int i = 1; i < 23; ++i) frame[23] ^= frame[i];
    return frame;
}

std::vector<uint8_t> block_samples(const Frame& frame) {
    std::vector<uint8_t> out(2048, 85);
    append(out, kRampUp);
    for (uint8_t byte : frame) {
        for (int pair = 0; pair < 4; ++pair) {
            const int first = (byte >> (7 - 2 * pair)) & 1;
            const int second = (byte >> (6 - 2 * pair)) & 1;
            append(out, kLow, first ? 4 : 2);
            append(out, kHigh, second ? 6 : 3);
        }
    }
    append(out, kRampDown);
    out.insert(out.end(), 511, 127);
    return out;
}

std::vector<uint8_t> message_samples(const Message& message, int count, int first_block) {
    std::vector<uint8_t> out;
    for (int b = first_block; b < first_block + count; ++b) {
        const std::vector<uint8_t> block = block_samples(frame_for(message, b));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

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
    for (sf_count_t f = 0; f < got; ++f) first.push_back(interleaved[f * info.channels]);
    if (rate_hz) *rate_hz = info.samplerate;
    return first;
}

}  // namespace synth
