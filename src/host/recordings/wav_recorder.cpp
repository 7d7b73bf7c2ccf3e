#include "host/recordings/wav_recorder.h"

#include <fcntl.h>
#ifdef _WIN32
#include <windows.h>
#endif
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/windows/posix_files.h"

namespace host {

QUELM_WINDOWS_FILE_CALLS

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes;
// Samples wait in memory up to this much before they go to disk.
constexpr std::size_t kBufferBytes = std::size_t{1} << 16;

void put_u32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The canonical RIFF layout of 8-bit PCM: a 16-byte fmt chunk and the data chunk, padded to an
// even length as RIFF wants. Written here rather than through libsndfile, which the receiver
// uses to read recordings of every kind: loading it and its codec libraries is a quarter of the
// time a headless run takes, for a 44-byte header.
std::array<std::uint8_t, kHeaderBytes> wav_header(std::uint32_t data_bytes, unsigned rate_hz) {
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
    return header;
}

int write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        const ssize_t written = io::write(fd, bytes, size);
#else
        const ssize_t written = ::write(fd, bytes, size);
#endif
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// An unnamed file in $TMPDIR (or /tmp), gone once closed.
int unnamed_spool_file() {
#ifdef _WIN32
    // Deleted by Windows once closed: _O_TEMPORARY.
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0) return -1;
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetTempFileNameW(folder, L"qlm", 0, name)) return -1;
    return _wopen(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT | _O_TRUNC,
                  _S_IREAD | _S_IWRITE);
#else
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = folder + "/quelm-wav-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) unlink(name.c_str());
    return named;
#endif
}

}  // namespace

WavRecorder::~WavRecorder() {
    if (spool_fd_ >= 0) close(spool_fd_);
}

bool WavRecorder::record_to(io::Output& output, std::string& error) {
    output_ = &output;
    if (output.seekable()) {
        // Room for the header, written over once the length is known.
        const std::array<std::uint8_t, kHeaderBytes> room{};
        return output.write(room, error);
    }
    spool_fd_ = unnamed_spool_file();
    if (spool_fd_ < 0) {
        error = output.failure("cannot make a spool file for", errno);
        return false;
    }
    return true;
}

void WavRecorder::write(std::span<const std::uint8_t> samples, unsigned rate_hz) {
    if (!played_) rate_hz_ = rate_hz;
    played_ = true;
    if (!output_) {
        // Room for a whole transfer from the start, so that it is never copied as it grows;
        // the system backs only the part that is written.
        constexpr std::size_t kTransferRoom = std::size_t{1} << 18;
        if (samples_.capacity() < kTransferRoom) samples_.reserve(kTransferRoom);
        samples_.insert(samples_.end(), samples.begin(), samples.end());
        return;
    }
    if (!write_error_.empty()) return;
    if (samples_.capacity() < kBufferBytes) samples_.reserve(kBufferBytes);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    if (samples_.size() >= kBufferBytes) flush();
}

bool WavRecorder::flush() {
    if (!write_error_.empty()) return false;
    if (on_disk_ + samples_.size() > kMaxDataBytes) {
        write_error_ = output_->failure("cannot write", EFBIG);
        return false;
    }
    if (spool_fd_ >= 0) {
        if (const int why = write_all(spool_fd_, samples_.data(), samples_.size())) {
            write_error_ = output_->failure("cannot write", why);
            return false;
        }
    } else if (!output_->write(samples_, write_error_)) {
        return false;
    }
    on_disk_ += samples_.size();
    samples_.clear();
    return true;
}

bool WavRecorder::save(io::Output& output, std::string& error) {
    if (saved_) return true;
    saved_ = true;
    if (!output_) return write_wav_u8(output, samples_, rate_hz_, error);
    if (!flush()) {
        error = write_error_;
        return false;
    }
    const auto data_bytes = static_cast<std::uint32_t>(on_disk_);
    const auto header = wav_header(data_bytes, rate_hz_);
    const std::uint8_t padding[1] = {0};
    const std::span<const std::uint8_t> pad(padding, data_bytes & 1);
    if (spool_fd_ < 0) {
        if (pwrite(output.fd(), header.data(), header.size(), 0) !=
            static_cast<ssize_t>(header.size())) {
            error = output.failure("cannot write", errno);
            return false;
        }
        return output.write(pad, error) && output.commit(error);
    }
    if (!output.write(header, error)) return false;
    std::vector<std::uint8_t> chunk(kBufferBytes);
    for (off_t at = 0;;) {
        const ssize_t got = pread(spool_fd_, chunk.data(), chunk.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = output.failure("cannot write", errno);
            return false;
        }
        if (got == 0) break;
        if (!output.write({chunk.data(), static_cast<std::size_t>(got)}, error)) return false;
        at += got;
    }
    return output.write(pad, error) && output.commit(error);
}

bool write_wav_u8(io::Output& output, const std::vector<std::uint8_t>& samples, unsigned rate_hz,
                  std::string& error) {
    if (samples.size() > kMaxDataBytes) {
        error = output.failure("cannot write", EFBIG);
        return false;
    }
    const auto data_bytes = static_cast<std::uint32_t>(samples.size());
    const std::uint8_t padding[1] = {0};
    return output.write(wav_header(data_bytes, rate_hz), error) && output.write(samples, error) &&
           ((data_bytes & 1) == 0 || output.write(padding, error)) && output.commit(error);
}

}  // namespace host
