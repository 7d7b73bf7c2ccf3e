// Feeds arbitrary bytes to the receiver, both as a file in any format libsndfile knows and as raw
// samples of one and of two channels: it must report what it found or why it could not read
// it, never crash or hang. The MP3 decoder's notes on bad data are kept off standard error.
#include <cstdint>
#include <vector>

#include "audio_in/audio_file.h"
#include "decode/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    audio_in::decode_memory({data, size});
    std::vector<float> samples(size);
    for (std::size_t i = 0; i < size; ++i)
        samples[i] = (static_cast<float>(data[i]) - 127.5f) / 128.0f;
    const double rates[] = {8000, 11025, 48000};
    decode::decode_samples(samples, rates[size % 3]);
    decode::Receiver receiver(rates[(size + 1) % 3], 2);
    receiver.feed(samples);
    receiver.end();
    receiver.take_blocks();
    return 0;
}
