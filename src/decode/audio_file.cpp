/*
 * Turns an audio file, on disk or in memory, into a decoded recording, using the first channel
 * alone. Both entry points open a libsndfile handle, by path or through callbacks over the buffer,
 * and share one loop that feeds chunks to a Decoder and then finishes it. Failures come back as
 * text in the result's error.
 */
#include "decode/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "decode/decoder.h"

namespace decode {

namespace {

constexpr size_t kChunkSamples = 65536;  // interleaved, over all channels

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

// Reads the first channel in chunks and streams it through the decoder.
FileDecode decode_open_file(SNDFILE* file, const SF_INFO& info) {
    FileDecode result;
    if (info.channels < 1) {
        result.error = "no audio channels";
        return result;
    }
    Decoder decoder(info.samplerate);
    const auto channels = static_cast<size_t>(info.channels);
    // Stereo gives 65536 / 2 = 32768 frames a chunk. The floor of 1 keeps the buffers from being
    // empty, should the channels ever outnumber the samples.
    const size_t chunk_frames = std::max<size_t>(1, kChunkSamples / channels);
    std::vector<float> interleaved(chunk_frames * channels);
    std::vector<float> first(chunk_frames);
    while (true) {
        const sf_count_t frames =
            sf_readf_float(file, interleaved.data(), static_cast<sf_count_t>(chunk_frames));
        // Zero frames means either the end of the data or a failed read; sf_error after the loop
        // tells them apart, and on an error the decoder is never finished.
        if (frames <= 0) break;
        for (sf_count_t f = 0; f < frames; ++f) first[f] = interleaved[f * channels];
        decoder.feed(std::span(first).first(frames));
    }
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        result.error = std::string("read error: ") + sf_strerror(file);
        return result;
    }
    result.recording = decoder.finish();
    return result;
}

// Borrows the caller's bytes and keeps the read position that the callbacks below share through
// `user`.
struct MemoryStream {
    std::span<const uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t memory_length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryStream*>(user)->bytes.size());
}

// A target past the end is accepted, and the next read then returns 0; a negative one fails and
// leaves the position alone. With 100 bytes, -10 from SEEK_END lands on 90.
sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    auto* stream = static_cast<MemoryStream*>(user);
    const auto size = static_cast<sf_count_t>(stream->bytes.size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = stream->position;
    if (whence == SEEK_END) base = size;
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    stream->position = target;
    return target;
}

// Gives a short count near the end: at position 90 of 100, a request for 64 bytes copies 10.
sf_count_t memory_read(void* destination, sf_count_t count, void* user) {
    auto* stream = static_cast<MemoryStream*>(user);
    const auto size = static_cast<sf_count_t>(stream->bytes.size());
    if (count <= 0 || stream->position >= size) return 0;
    const sf_count_t n = std::min(count, size - stream->position);
    std::memcpy(destination, stream->bytes.data() + stream->position, static_cast<size_t>(n));
    stream->position += n;
    return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memory_tell(void* user) {
    return static_cast<MemoryStream*>(user)->position;
}

}  // namespace

FileDecode decode_file(const std::string& path) {
    FileDecode result;
    std::error_code error;
    // Tested before the probe because on Linux fopen can open a directory for reading. The
    // error_code overload reports failure without throwing.
    if (std::filesystem::is_directory(path, error)) {
        result.error = "is a directory";
        return result;
    }
    // Ask the system first so a missing or unreadable file gets its usual reason.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        result.error = std::strerror(errno);
        return result;
    }
    SF_INFO info{};
    SndFilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        // No handle exists after a failed open, so the null argument asks libsndfile for the
        // reason of that last failure.
        result.error = std::string("not a readable audio file: ") + sf_strerror(nullptr);
        return result;
    }
    return decode_open_file(file.get(), info);
}

FileDecode decode_memory(std::span<const uint8_t> bytes) {
    // Declared before `file`, so it is destroyed after the handle that reads through its address
    // is closed.
    MemoryStream stream{bytes};
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info{};
    SndFilePtr file(sf_open_virtual(&io, SFM_READ, &info, &stream));
    FileDecode result;
    if (!file) {
        result.error = std::string("not a readable audio file: ") + sf_strerror(nullptr);
        return result;
    }
    return decode_open_file(file.get(), info);
}

}  // namespace decode
