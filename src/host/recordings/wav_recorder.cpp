#include "host/recordings/wav_recorder.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

void put_u32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void WavRecorder::write(std::span<const std::uint8_t> samples, unsigned rate_hz) {
    if (samples_.empty()) rate_hz_ = rate_hz;
    // Room for a whole transfer from the start, so that it is never copied as it grows; the
    // system backs only the part that is written.
    constexpr std::size_t kTransferRoom = std::size_t{1} << 18;
    if (samples_.capacity() < kTransferRoom) samples_.reserve(kTransferRoom);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
}

bool WavRecorder::save(io::Output& output, std::string& error) const {
    return write_wav_u8(output, samples_, rate_hz_, error);
}

// The canonical RIFF layout of 8-bit PCM: a 16-byte fmt chunk and the data chunk, padded to an
// even length as RIFF wants. Written here rather than through libsndfile, which the receiver
// uses to read recordings of every kind: loading it and its codec libraries is a quarter of the
// time a headless run takes, for a 44-byte header.
bool write_wav_u8(io::Output& output, const std::vector<std::uint8_t>& samples, unsigned rate_hz,
                  std::string& error) {
    constexpr std::size_t kHeaderBytes = 44;
    if (samples.size() > 0xFFFFFFFFu - kHeaderBytes) {
        error = output.failure("cannot write", EFBIG);
        return false;
    }
    const auto data_bytes = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t pad = data_bytes & 1;
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::memcpy(&header[0], "RIFF", 4);
    put_u32(&header[4], 36 + data_bytes + pad);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    put_u32(&header[16], 16);            // fmt chunk size
    put_u32(&header[20], 1 | 1u << 16);  // PCM, one channel
    put_u32(&header[24], rate_hz);
    put_u32(&header[28], rate_hz);       // bytes a second: one byte a sample
    put_u32(&header[32], 1 | 8u << 16);  // one byte a frame, 8 bits a sample
    std::memcpy(&header[36], "data", 4);
    put_u32(&header[40], data_bytes);
    const std::uint8_t padding[1] = {0};
    return output.write(header, error) && output.write(samples, error) &&
           (pad == 0 || output.write(padding, error)) && output.commit(error);
}

}  // namespace host
