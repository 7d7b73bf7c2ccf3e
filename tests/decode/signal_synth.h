// An independent transmitter for the receiver's tests: packs columns into block frames and
// frames into the sign's 8-bit sample stream, from the sender's tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int kRateHz = 11025;
using Message = std::array<uint8_t, 288>;  // column bytes: bits 0 (top) to 6 lit dots
using Frame = std::array<uint8_t, 24>;

// The frame of screen `block` (0 to 11) of a message.
Frame frame_for(const Message& message, int block);

// Samples of one block as the card plays them: leader, lead-in, tones of the 24 bytes,
// closing burst, silence tail less its last byte.
std::vector<uint8_t> block_samples(const Frame& frame);

// Blocks first_block to first_block + count - 1, back to back.
std::vector<uint8_t> message_samples(const Message& message, int count = 12, int first_block = 0);

// A transfer of `message` whose block `block` is read with its checksum holding, yet cannot be
// told from another frame that the checksum passes too: of the first two neighbouring image bytes
// that differ in a low tone's bit place, each of those two bits' bursts is sounded between the
// lengths of a 0 and a 1 (three cycles), kAmbiguousLeanSamples toward the value sent. Flipping
// both bits keeps the XOR checksum and the block's length, and explains the recording nearly as
// well as the frame sent.
inline constexpr int kAmbiguousLeanSamples = 3;
struct AmbiguousPair {
    int first_byte = 0, second_byte = 0;  // indexes in the frame
    int bit = 0;                          // 7, 5, 3 or 1
};
AmbiguousPair ambiguous_pair(const Frame& frame);
std::vector<uint8_t> message_samples_with_ambiguous_block(const Message& message, int block);

// Offset of each block of message_samples(message) in samples.
std::vector<size_t> block_offsets(const Message& message);

// A message with something in every screen: all lit, blank, a checker and a pseudo-random
// pattern per screen, so every frame byte length occurs.
Message test_message();

// The 24 columns of screen `block`.
std::array<uint8_t, 24> screen(const Message& message, int block);

std::vector<float> to_float(const std::vector<uint8_t>& samples);

// Writes 8-bit unsigned mono PCM WAV; false on failure.
bool write_wav_u8(const std::string& path, const std::vector<uint8_t>& samples,
                  int rate_hz = kRateHz);
// Writes float mono samples in the given libsndfile format (e.g. SF_FORMAT_WAV|SF_FORMAT_PCM_16).
bool write_wav(const std::string& path, const std::vector<float>& samples, int rate_hz, int format);
// Reads the first channel of any file libsndfile reads, as float; empty on failure.
std::vector<float> read_audio(const std::string& path, int* rate_hz = nullptr);

}  // namespace synth
