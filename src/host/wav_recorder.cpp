/*
 * Gathers the played samples in one buffer and writes them as a WAV file through libsndfile. An
 * output that can seek is written directly through its descriptor; for others the file is built in
 * a MemoryFile and sent on in one piece. Either way commit comes last and is reached only when
 * every step before it succeeded.
 */
#include "host/wav_recorder.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

// A WAV header is rewritten at the end, so a stream gets the file built in memory first.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    // May lie past the end after a seek: a read there gives 0 bytes, and a write fills the gap
    // with zeros.
    sf_count_t position = 0;
};

MemoryFile& memory_of(void* user) {
    return *static_cast<MemoryFile*>(user);
}

// File access for libsndfile on a MemoryFile, which arrives as `user` and must outlive the open
// handle.
SF_VIRTUAL_IO memory_io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t {
        return static_cast<sf_count_t>(memory_of(user).bytes.size());
    };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        MemoryFile& file = memory_of(user);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? file.position
                                                     : static_cast<sf_count_t>(file.bytes.size());
        file.position = std::max<sf_count_t>(0, base + offset);
        return file.position;
    };
    io.read = [](void* out, sf_count_t count, void* user) -> sf_count_t {
        MemoryFile& file = memory_of(user);
        const auto size = static_cast<sf_count_t>(file.bytes.size());
        // Cut to what is left: with 100 bytes, position 90 and a count of 20, this gives 10.
        const sf_count_t got = std::clamp<sf_count_t>(size - file.position, 0, count);
        std::memcpy(out, file.bytes.data() + file.position, static_cast<std::size_t>(got));
        file.position += got;
        return got;
    };
    io.write = [](const void* in, sf_count_t count, void* user) -> sf_count_t {
        MemoryFile& file = memory_of(user);
        const auto end = static_cast<std::size_t>(file.position + count);
        // Grows but never shrinks, so rewriting the header at the front keeps the samples behind
        // it.
        if (end > file.bytes.size()) file.bytes.resize(end);
        std::memcpy(file.bytes.data() + file.position, in, static_cast<std::size_t>(count));
        file.position += count;
        return count;
    };
    io.tell = [](void* user) -> sf_count_t { return memory_of(user).position; };
    return io;
}

}  // namespace

void WavRecorder::write(std::span<const std::uint8_t> samples, unsigned rate_hz) {
    // The first samples fix the rate for the whole recording; the rates of later blocks are not
    // looked at.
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

bool write_wav_u8(io::Output& output, const std::vector<std::uint8_t>& samples, unsigned rate_hz,
                  std::string& error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate_hz);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    MemoryFile memory;
    SF_VIRTUAL_IO memory_access = memory_io();
    // Cleared so that an error from earlier work is not reported as this one's.
    errno = 0;
    // SF_FALSE leaves the descriptor open after sf_close, for the commit below.
    SNDFILE* file = output.seekable() ? sf_open_fd(output.fd(), SFM_WRITE, &info, SF_FALSE)
                                      : sf_open_virtual(&memory_access, SFM_WRITE, &info, &memory);
    if (!file) {
        error = output.name().option + ": cannot write " + io::file_words(output.name(), true) +
                ": " + sf_strerror(nullptr);
        return false;
    }
    // Raw writes keep the bytes exactly as the card played them.
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = sf_write_raw(file, samples.data(), count) == count;
    // Kept now because sf_close may change errno.
    const int write_errno = errno;
    const bool closed = sf_close(file) == 0;
    if (!written || !closed) {
        // The write's error goes before the close's; EIO serves when neither left a code.
        error = output.failure("cannot write", write_errno ? write_errno : errno ? errno : EIO);
        return false;
    }
    // Has to follow sf_close, which completes the header in memory.
    if (!output.seekable() && !output.write(memory.bytes, error)) return false;
    return output.commit(error);
}

}  // namespace host
