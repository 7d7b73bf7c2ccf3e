#include "host/wav_recorder.h"

#include <sndfile.h>

#include "host/atomic_file.h"

namespace host {

void WavRecorder::write(std::span<const std::uint8_t> samples, unsigned rate_hz) {
    if (rate_hz_ == 0) rate_hz_ = rate_hz;
    // Room for a whole transfer from the start, so that it is never copied as it grows; the
    // system backs only the part that is written.
    constexpr std::size_t kTransferRoom = std::size_t{1} << 18;
    if (samples_.capacity() < kTransferRoom) samples_.reserve(kTransferRoom);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
}

bool WavRecorder::save(const std::string& path, std::string& error) const {
    if (samples_.empty()) return true;
    return write_wav_u8(path, samples_, rate_hz_, error);
}

bool write_wav_u8(const std::string& path, const std::vector<std::uint8_t>& samples,
                  unsigned rate_hz, std::string& error) {
    return write_via_temporary(
        path,
        [&](const std::string& temp, std::string& why) {
            SF_INFO info{};
            info.samplerate = static_cast<int>(rate_hz);
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
            SNDFILE* file = sf_open(temp.c_str(), SFM_WRITE, &info);
            if (!file) {
                why = "cannot write '" + path + "': " + sf_strerror(nullptr);
                return false;
            }
            // Raw writes keep the bytes exactly as the card played them.
            const auto count = static_cast<sf_count_t>(samples.size());
            const bool written = sf_write_raw(file, samples.data(), count) == count;
            const bool closed = sf_close(file) == 0;
            if (!written || !closed) why = "cannot write '" + path + "'";
            return written && closed;
        },
        error);
}

}  // namespace host
