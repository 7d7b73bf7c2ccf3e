#include "audio_in/audio_file.h"

#include <fcntl.h>
#ifndef _WIN32
#include <poll.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "decode/decoder.h"
#include "io/quiet_stderr.h"
#include "io/windows/posix_files.h"

namespace audio_in {

QUELM_WINDOWS_FILE_CALLS

namespace {

constexpr size_t kFileChunkSamples = 65536;  // interleaved, over all channels
constexpr double kStreamChunkS = 0.01;
constexpr sf_count_t kUnknownFrames = SF_COUNT_MAX / 4;  // more than any header can mean
// Where a file can be read again past damage: tried this many frames further on each time, the
// step doubling every so many tries, with a limit on tries per file.
constexpr sf_count_t kResumeStepFrames = 1024;
constexpr int kResumeTriesPerDoubling = 16;
constexpr int kResumeTriesPerFile = 1024;
// A stream keeps this much of what it read, for the header parsers to seek back in, and lets
// them skip ahead this far.
constexpr size_t kStreamWindowBytes = 1 << 20;
constexpr sf_count_t kStreamSkipBytes = 1 << 16;
constexpr size_t kHeadBytes = 64;
// A WAV data chunk at least this long on a pipe is a stream of unknown length (writers put
// 0xFFFFFFFF, or nearly the 2 GiB of a signed size, when they cannot seek back to the header).
constexpr uint32_t kUnknownWavDataBytes =
    0x7FFFF000;  // read to name what is wrong with a file that will not open
// A FLAC stream read again past damage: how far on the next intact frame is looked for, how far
// the audio may jump there, and how many times a stream is read again.
constexpr sf_count_t kResyncScanBytes = 16 << 20;
constexpr double kResyncMaxJumpS = 3600;
constexpr int kResyncsPerStream = 1024;
constexpr size_t kFrameHeaderBytes = 16;  // a FLAC frame header is at most this long

// The most channels libsndfile reads from one file.
constexpr int kMaxReadableChannels = 1024;

std::string format(const char* pattern, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::string format_name(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
            return "WAV";
        case SF_FORMAT_FLAC:
            return "FLAC";
        case SF_FORMAT_OGG:
            return "Ogg";
        case SF_FORMAT_AIFF:
            return "AIFF";
        case SF_FORMAT_AU:
            return "AU";
        case SF_FORMAT_MPEG:
            return "MP3";
        default:
            return "audio";
    }
}

// The format a file's first bytes announce, or "" when none that we name.
std::string format_by_magic(const std::string& head) {
    const auto starts = [&](const char* magic, size_t at = 0) {
        const size_t length = std::strlen(magic);
        return head.size() >= at + length && head.compare(at, length, magic) == 0;
    };
    if ((starts("RIFF") || starts("RF64")) && starts("WAVE", 8)) return "WAV";
    if (starts("fLaC")) return "FLAC";
    if (starts("OggS")) return "Ogg";
    if (starts("FORM") && (starts("AIFF", 8) || starts("AIFC", 8))) return "AIFF";
    if (starts(".snd")) return "AU";
    if (starts("ID3") || (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
                          (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0))
        return "MP3";
    return "";
}

uint32_t little_endian(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// What a WAV header's format chunk says wrong, when it comes first as it usually does.
std::string wav_format_fault(const std::string& head) {
    if (head.size() < 28 || head.compare(12, 4, "fmt ") != 0) return "";
    const uint32_t channels = little_endian(head, 22, 2);
    if (channels == 0) return "the WAV header gives 0 channels";
    if (channels > kMaxReadableChannels)
        return format("the WAV header gives %u channels; at most %d can be read", channels,
                      kMaxReadableChannels);
    if (little_endian(head, 24, 4) == 0) return "the WAV header gives a sample rate of 0 Hz";
    return "";
}

// The bytes of a FLAC stream's header ("fLaC" and its metadata blocks), or empty when `bytes`
// do not hold all of it.
std::vector<uint8_t> flac_header(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "fLaC", 4) != 0) return {};
    for (size_t at = 4; at + 4 <= bytes.size();) {
        const bool last = bytes[at] & 0x80;
        at += 4 + (static_cast<size_t>(bytes[at + 1]) << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
        if (last)
            return at <= bytes.size() ? std::vector(bytes.begin(), bytes.begin() + at)
                                      : std::vector<uint8_t>{};
    }
    return {};
}

// The block size of a FLAC stream of fixed-size blocks, from its header's STREAMINFO.
int flac_block_size(const std::vector<uint8_t>& header) {
    return header.size() >= 12 && (header[4] & 0x7F) == 0 ? header[10] << 8 | header[11] : 0;
}

// CRC-8 with polynomial 0x07, as a FLAC frame header ends with it.
uint8_t crc8(const uint8_t* bytes, size_t size) {
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>(crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1);
    }
    return crc;
}

// Whether `bytes` begin with a valid FLAC frame header, and then the frame's first sample: its
// sample number, or its frame number times the block size in a stream of fixed-size blocks.
bool flac_frame_at(const uint8_t* bytes, size_t size, int block_size, int64_t& first_sample) {
    if (size < 6 || bytes[0] != 0xFF || (bytes[1] & 0xFE) != 0xF8) return false;
    const int block_code = bytes[2] >> 4, rate_code = bytes[2] & 0x0F;
    const int channel_code = bytes[3] >> 4, sample_size_code = (bytes[3] >> 1) & 7;
    if (block_code == 0 || rate_code == 15 || channel_code > 10 || sample_size_code == 3 ||
        (bytes[3] & 1))
        return false;
    // The number, coded as UTF-8 is (up to 36 bits in 7 bytes).
    const uint8_t lead = bytes[4];
    int more = 0;
    while (more < 7 && (lead << more & 0x80)) ++more;
    if (more == 1 || lead == 0xFF) return false;
    const int continuation = more ? more - 1 : 0;
    uint64_t number = lead & (0x7F >> more);
    size_t at = 5;
    for (int i = 0; i < continuation; ++i, ++at) {
        if (at >= size || (bytes[at] & 0xC0) != 0x80) return false;
        number = number << 6 | (bytes[at] & 0x3F);
    }
    at += block_code == 6 ? 1 : block_code == 7 ? 2 : 0;
    at += rate_code == 12 ? 1 : rate_code == 13 || rate_code == 14 ? 2 : 0;
    if (at >= size || crc8(bytes, at) != bytes[at]) return false;
    const bool variable = bytes[1] & 1;
    if (!variable && block_size == 0) return false;
    first_sample = static_cast<int64_t>(variable ? number : number * block_size);
    return true;
}

// Why libsndfile would not open a file, in words about the file. Its error numbers beyond the
// public ones are not part of its interface, so only the public ones are told apart.
std::string open_failure(int code, const std::string& head) {
    if (head.empty()) return "an empty file, not a recording";
    const std::string name = format_by_magic(head);
    if (name.empty() || code == SF_ERR_UNRECOGNISED_FORMAT)
        return "not a recording: it is in none of the audio formats this reads "
               "(WAV, FLAC, AIFF, AU, Ogg, MP3, ...)";
    if (code == SF_ERR_UNSUPPORTED_ENCODING)
        return "a " + name + " file whose sample encoding cannot be read";
    if (name == "WAV") {
        const std::string fault = wav_format_fault(head);
        if (!fault.empty()) return fault;
    }
    if (name == "MP3") return "a damaged MP3 file: no audio frame in it can be read";
    return "a damaged " + name + " file: its header cannot be read (cut short or overwritten?)";
}

}  // namespace

// Waits until `fd` has bytes to read (or its end), looking now and then whether the reading
// was stopped, which a signal may do at any moment; false once it was.
bool wait_readable(int fd) {
#ifdef _WIN32
    // Windows has no poll for pipes and files: the read waits, and a console event ends the
    // program's reading by closing standard input.
    (void)fd;
    return !reading_stopped();
#else
    constexpr int kLookEveryMs = 50;
    while (!reading_stopped()) {
        struct pollfd wanted {
            fd, POLLIN, 0
        };
        const int ready = poll(&wanted, 1, kLookEveryMs);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // ready, or for read to say
    }
    return false;
#endif
}

// Where the bytes come from: a file by name, a seekable standard input, a pipe (kept in a
// window so the header parsers can look back), or memory.
struct SoundFile::Source {
    enum class Kind { kPath, kDescriptor, kPipe, kMemory } kind = Kind::kPath;
    std::string path;
    int fd = -1;
    bool owns_fd = false;
    std::span<const uint8_t> bytes;
    sf_count_t position = 0;
    std::vector<uint8_t> window;  // pipe bytes from window_start on
    sf_count_t window_start = 0;
    // A pipe read again past damage: `prefix` (the stream's header) stands in front of its bytes
    // from `splice_at` on. position then counts in that joined stream.
    std::vector<uint8_t> prefix;
    sf_count_t splice_at = -1;
    SF_VIRTUAL_IO io{};

    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() {
        if (owns_fd) close(fd);
    }

    // A fresh handle on the source from its start; null when it will not open.
    SNDFILE* open(SF_INFO& info) {
        io::QuietStderr quiet;
        switch (kind) {
            case Kind::kPath:
                return sf_open(path.c_str(), SFM_READ, &info);
            case Kind::kDescriptor: {
                if (lseek(fd, 0, SEEK_SET) != 0) return nullptr;
                const int copy = dup(fd);
                if (copy < 0) return nullptr;
                SNDFILE* file = sf_open_fd(copy, SFM_READ, &info, SF_TRUE);
                if (!file) close(copy);
                return file;
            }
            case Kind::kPipe:
            case Kind::kMemory:
                position = 0;
                return sf_open_virtual(&io, SFM_READ, &info, this);
        }
        return nullptr;
    }

    // The first bytes, to tell what kind of file would not open.
    std::string head() {
        std::string text(kHeadBytes, '\0');
        ssize_t got = 0;
        switch (kind) {
            case Kind::kPath: {
                const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                got = file < 0 ? 0 : pread(file, text.data(), text.size(), 0);
                if (file >= 0) close(file);
                break;
            }
            case Kind::kDescriptor:
                got = pread(fd, text.data(), text.size(), 0);
                break;
            case Kind::kPipe:
                if (window_start == 0) got = static_cast<ssize_t>(window.size());
                std::copy_n(window.begin(), std::min(window.size(), text.size()), text.begin());
                break;
            case Kind::kMemory:
                got = static_cast<ssize_t>(bytes.size());
                std::copy_n(bytes.begin(), std::min(bytes.size(), text.size()), text.begin());
                break;
        }
        text.resize(static_cast<size_t>(std::clamp<ssize_t>(got, 0, kHeadBytes)));
        return text;
    }

    sf_count_t window_end() const { return window_start + static_cast<sf_count_t>(window.size()); }

    // Where a position of the (joined) stream lies in the pipe's own bytes.
    sf_count_t in_pipe(sf_count_t at) const {
        return splice_at < 0 ? at : splice_at + at - static_cast<sf_count_t>(prefix.size());
    }
    bool in_prefix(sf_count_t at) const {
        return splice_at >= 0 && at < static_cast<sf_count_t>(prefix.size());
    }

    // The pipe's bytes from its offset `at`, through the window; fewer at its end.
    sf_count_t read_pipe(sf_count_t at, uint8_t* out, sf_count_t count) {
        if (at < window_start) return 0;
        if (at + count > window_end()) pull(at + count - window_end());
        const sf_count_t n = std::clamp<sf_count_t>(window_end() - at, 0, count);
        std::memcpy(out, window.data() + (at - window_start), static_cast<size_t>(n));
        return n;
    }

    // Reads from the pipe to the end of the window, up to `count` bytes; fewer at its end.
    sf_count_t pull(sf_count_t count) {
        const size_t old = window.size();
        window.resize(old + static_cast<size_t>(count));
        size_t got = 0;
        while (got < static_cast<size_t>(count) && wait_readable(fd)) {
            const ssize_t n = ::read(fd, window.data() + old + got, count - got);
            if (n < 0 && errno == EINTR && !reading_stopped()) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        window.resize(old + got);
        if (window.size() > 2 * kStreamWindowBytes) {
            const size_t drop = window.size() - kStreamWindowBytes;
            window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(drop));
            window_start += static_cast<sf_count_t>(drop);
        }
        return static_cast<sf_count_t>(got);
    }
};

namespace {

using Source = SoundFile::Source;

sf_count_t virtual_length(void* user) {
    const auto* source = static_cast<Source*>(user);
    if (source->kind == Source::Kind::kPipe) return kUnknownFrames;
    return static_cast<sf_count_t>(source->bytes.size());
}

sf_count_t virtual_seek(sf_count_t offset, int whence, void* user) {
    auto* source = static_cast<Source*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = source->position;
    if (whence == SEEK_END) {
        if (source->kind == Source::Kind::kPipe) return -1;
        base = static_cast<sf_count_t>(source->bytes.size());
    }
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    if (source->kind == Source::Kind::kPipe && !source->in_prefix(target)) {
        const sf_count_t at = source->in_pipe(target);
        if (at < source->window_start || at - source->window_end() > kStreamSkipBytes) return -1;
        if (at > source->window_end() &&
            source->pull(at - source->window_end()) < at - source->window_end())
            return -1;
    }
    source->position = target;
    return target;
}

sf_count_t virtual_read(void* destination, sf_count_t count, void* user) {
    auto* source = static_cast<Source*>(user);
    auto* out = static_cast<uint8_t*>(destination);
    if (count <= 0) return 0;
    if (source->kind == Source::Kind::kMemory) {
        const auto size = static_cast<sf_count_t>(source->bytes.size());
        if (source->position >= size) return 0;
        const sf_count_t n = std::min(count, size - source->position);
        std::memcpy(out, source->bytes.data() + source->position, static_cast<size_t>(n));
        source->position += n;
        return n;
    }
    sf_count_t done = 0;
    if (source->in_prefix(source->position)) {
        const sf_count_t n =
            std::min(count, static_cast<sf_count_t>(source->prefix.size()) - source->position);
        std::memcpy(out, source->prefix.data() + source->position, static_cast<size_t>(n));
        done = n;
        source->position += n;
    }
    const sf_count_t n =
        source->read_pipe(source->in_pipe(source->position), out + done, count - done);
    source->position += n;
    return done + n;
}

sf_count_t virtual_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t virtual_tell(void* user) {
    return static_cast<Source*>(user)->position;
}

constexpr SF_VIRTUAL_IO kVirtualIo{virtual_length, virtual_seek, virtual_read, virtual_write,
                                   virtual_tell};

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

// For a RIFF WAVE stream whose data chunk gives an unknown length: the header up to the data
// and the bytes of a frame (the fmt chunk's block align). Empty when it is none such.
std::pair<std::vector<uint8_t>, int> unknown_length_wav(const std::vector<uint8_t>& head) {
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return {};
    int frame_bytes = 0;
    for (size_t at = 12; at + 8 <= head.size();) {
        const uint32_t size = le32(head, at + 4);
        if (std::memcmp(head.data() + at, "fmt ", 4) == 0 && size >= 16 && at + 22 <= head.size())
            frame_bytes = head[at + 20] | head[at + 21] << 8;
        if (std::memcmp(head.data() + at, "data", 4) == 0) {
            if (size < kUnknownWavDataBytes || frame_bytes <= 0) return {};
            return {std::vector<uint8_t>(head.begin(),
                                         head.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                    frame_bytes};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

std::unique_ptr<SoundFile> fail(std::string& error, std::string why) {
    error = std::move(why);
    return nullptr;
}

}  // namespace

io::Result<std::unique_ptr<SoundFile>> SoundFile::open(const std::string& path) {
    std::string error;
    std::unique_ptr<SoundFile> file = open_path(path, error);
    if (!file) return io::Result<std::unique_ptr<SoundFile>>::failure(error);
    return file;
}

std::unique_ptr<SoundFile> SoundFile::open_path(const std::string& path, std::string& error) {
    auto source = std::make_unique<Source>();
    struct stat info {};
    if (path == "-") {
        if (fstat(STDIN_FILENO, &info) != 0) return fail(error, std::strerror(errno));
        source->fd = STDIN_FILENO;
    } else {
        // Ask the system first so a missing or unreadable file gets its usual reason. A pipe
        // or a device given by name is read as a stream, through this one opening.
        source->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (source->fd < 0) return fail(error, std::strerror(errno));
        source->owns_fd = true;
        if (fstat(source->fd, &info) != 0) return fail(error, std::strerror(errno));
        source->path = path;
    }
    if (S_ISDIR(info.st_mode)) return fail(error, "is a directory");
    if (!S_ISREG(info.st_mode))
        source->kind = Source::Kind::kPipe;
    else
        source->kind = path == "-" ? Source::Kind::kDescriptor : Source::Kind::kPath;
    return open_source(std::move(source), error);
}

io::Result<std::unique_ptr<SoundFile>> SoundFile::open_memory(std::span<const uint8_t> bytes) {
    auto source = std::make_unique<Source>();
    source->kind = Source::Kind::kMemory;
    source->bytes = bytes;
    std::string error;
    std::unique_ptr<SoundFile> file = open_source(std::move(source), error);
    if (!file) return io::Result<std::unique_ptr<SoundFile>>::failure(error);
    return file;
}

std::unique_ptr<SoundFile> SoundFile::open_source(std::unique_ptr<Source> source,
                                                  std::string& error) {
    source->io = kVirtualIo;
    std::unique_ptr<SoundFile> file(new SoundFile);
    file->reopen_ = source->kind != Source::Kind::kPipe;
    file->source_ = std::move(source);
    SF_INFO info{};
    file->file_ = file->source_->open(info);
    if (!file->file_) return fail(error, open_failure(sf_error(nullptr), file->source_->head()));
    file->rate_hz_ = info.samplerate;
    file->channels_ = info.channels;
    file->frames_ = info.frames > 0 && info.frames < kUnknownFrames ? info.frames : kUnknownFrames;
    file->format_name_ = format_name(info.format);
    file->quiet_reads_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (file->channels_ < 1) return fail(error, "the recording has no audio channels");
    if (!(file->rate_hz_ >= decode::kMinRateHz && file->rate_hz_ <= decode::kMaxRateHz))
        return fail(error, format("the sample rate %.0f Hz is outside %.0f Hz to %.0f Hz",
                                  file->rate_hz_, decode::kMinRateHz, decode::kMaxRateHz));
    const Source& opened = *file->source_;
    if (opened.kind == Source::Kind::kPipe && opened.window_start == 0 &&
        (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        file->flac_header_ = flac_header(opened.window);
    if (opened.kind == Source::Kind::kPipe && opened.window_start == 0 &&
        (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
        auto [header, frame_bytes] = unknown_length_wav(opened.window);
        file->wav_header_ = std::move(header);
        file->wav_frame_bytes_ = frame_bytes;
        file->segment_at_ = static_cast<sf_count_t>(file->wav_header_.size());
    }
    return file;
}

SoundFile::~SoundFile() {
    close_file();
}

void SoundFile::close_file() {
    if (!file_) return;
    io::QuietStderr quiet(quiet_reads_);
    sf_close(file_);
    file_ = nullptr;
}

size_t SoundFile::read(std::span<float> interleaved) {
    const auto channels = static_cast<size_t>(channels_);
    const auto frames = static_cast<sf_count_t>(interleaved.size() / channels);
    if (frames == 0) return 0;
    if (silence_ > 0) {
        const sf_count_t n = std::min(frames, silence_);
        std::fill_n(interleaved.begin(), static_cast<size_t>(n) * channels, 0.0f);
        silence_ -= n;
        position_ += n;
        return static_cast<size_t>(n);
    }
    if (!file_) return 0;
    if (!damaged_) {
        sf_count_t got = 0;
        {
            io::QuietStderr quiet(quiet_reads_);
            got = sf_readf_float(file_, interleaved.data(), frames);
        }
        // A read that meets damage still returns frames (the FLAC decoder may even go on past
        // it by itself, without saying how much it skipped); the next read goes past the damage
        // here, where the time of what follows is known.
        if (sf_error(file_) != SF_ERR_NO_ERROR) damaged_ = true;
        if (got > 0) {
            position_ += got;
            segment_frames_ += got;
            return static_cast<size_t>(got);
        }
        if (!damaged_ && go_on_past_declared_length()) return read(interleaved);
    }
    if (damaged_) {
        damaged_ = false;
        const sf_count_t at = position_;
        const std::string what = "the " + format_name_ + " data is damaged";
        if (reopen_ ? frames_ < kUnknownFrames && position_ < frames_ && resume_after_damage()
                    : resume_stream_after_damage()) {
            note_damage(at, silence_, what);
            return read(interleaved);
        }
        note_damage(at, -1, what);
    }
    close_file();
    return 0;
}

// A WAV stream of unknown length ends, for libsndfile, where the header's 32-bit length does:
// what follows on the pipe is read on through the same header put in front of it again.
bool SoundFile::go_on_past_declared_length() {
    if (wav_header_.empty()) return false;
    Source& pipe = *source_;
    const sf_count_t next = segment_at_ + segment_frames_ * wav_frame_bytes_;
    uint8_t probe = 0;
    if (segment_frames_ == 0 || pipe.read_pipe(next, &probe, 1) != 1) return false;  // its end
    pipe.prefix = wav_header_;
    pipe.splice_at = next;
    close_file();
    SF_INFO info{};
    file_ = pipe.open(info);
    segment_at_ = next;
    segment_frames_ = 0;
    return file_ && info.channels == channels_;
}

// Opens the file again and seeks past the damage, a little further each time that fails.
bool SoundFile::resume_after_damage() {
    static_assert(kResumeTriesPerFile > 0);
    sf_count_t step = kResumeStepFrames;
    std::vector<float> probe(static_cast<size_t>(channels_));
    for (sf_count_t to = position_ + step; to < frames_ && resume_tries_ < kResumeTriesPerFile;
         to += step) {
        if (++resume_tries_ % kResumeTriesPerDoubling == 0) step *= 2;
        SF_INFO info{};
        SNDFILE* again = source_->open(info);
        if (!again) return false;
        io::QuietStderr quiet(quiet_reads_);
        if (info.channels == channels_ && sf_seek(again, to, SEEK_SET) == to &&
            sf_readf_float(again, probe.data(), 1) == 1 && sf_seek(again, to, SEEK_SET) == to) {
            close_file();
            file_ = again;
            silence_ = to - position_;
            return true;
        }
        sf_close(again);
    }
    return false;
}

// A pipe cannot be opened again; a FLAC stream is read again from its next intact frame, with
// the stream's header put in front of it. The look-back window still holds frames decoded
// before the damage: the frame taken is the first that starts after what was handed out.
bool SoundFile::resume_stream_after_damage() {
    Source& pipe = *source_;
    if (pipe.kind != Source::Kind::kPipe || flac_header_.empty() || resyncs_ >= kResyncsPerStream)
        return false;
    ++resyncs_;
    const int block_size = flac_block_size(flac_header_);
    const auto max_jump = static_cast<int64_t>(kResyncMaxJumpS * rate_hz_);
    uint8_t bytes[kFrameHeaderBytes];
    const sf_count_t limit = pipe.window_end() + kResyncScanBytes;
    for (sf_count_t at = std::max(pipe.window_start, pipe.splice_at); at < limit; ++at) {
        if (at + static_cast<sf_count_t>(kFrameHeaderBytes) > pipe.window_end())
            pipe.pull(kStreamSkipBytes);  // in large reads while looking
        const sf_count_t got = pipe.read_pipe(at, bytes, kFrameHeaderBytes);
        if (got < 6) return false;  // the end of the stream
        int64_t first_sample = 0;
        if (!flac_frame_at(bytes, static_cast<size_t>(got), block_size, first_sample) ||
            first_sample <= position_ || first_sample - position_ > max_jump)
            continue;
        pipe.prefix = flac_header_;
        pipe.splice_at = at;
        close_file();
        SF_INFO info{};
        file_ = pipe.open(info);
        if (!file_ || info.channels != channels_) return false;
        silence_ = first_sample - position_;
        return true;
    }
    return false;
}

void SoundFile::note_damage(sf_count_t at, sf_count_t lost, const std::string& what) {
    damage_.push_back({static_cast<double>(at) / rate_hz_,
                       lost < 0 ? -1.0 : static_cast<double>(lost) / rate_hz_, what});
}

std::vector<decode::Damage> SoundFile::take_damage() {
    std::vector<decode::Damage> taken;
    taken.swap(damage_);
    return taken;
}

namespace {
volatile std::sig_atomic_t g_reading_stopped = 0;
}  // namespace

void stop_reading() {
    g_reading_stopped = 1;
}

bool reading_stopped() {
    return g_reading_stopped != 0;
}

FileDecode decode_sound_file(SoundFile& file, const ReadOptions& options) {
    FileDecode result;
    if (options.channel > file.channels()) {
        result.error = format("there is no channel %d: the recording has %d", options.channel,
                              file.channels());
        return result;
    }
    decode::Receiver receiver(file.rate_hz(), file.channels(), options.channel);
    decode::Recording& recording = result.recording;
    const auto channels = static_cast<size_t>(file.channels());
    size_t chunk_frames = options.chunk_frames;
    if (chunk_frames == 0) {
        chunk_frames = file.is_stream()
                           ? static_cast<size_t>(std::max(1.0, file.rate_hz() * kStreamChunkS))
                           : std::max<size_t>(1, kFileChunkSamples / channels);
    }
    std::vector<float> buffer(chunk_frames * channels);
    const auto take = [&] {
        for (const decode::DecodedBlock& block : receiver.take_blocks()) {
            recording.add(block);
            if (options.on_block) options.on_block(block);
            if (!options.keep_blocks) recording.drop_blocks();
        }
    };
    while (const size_t frames = reading_stopped() ? 0 : file.read(buffer)) {
        if (options.on_samples) options.on_samples(std::span(buffer).first(frames * channels));
        receiver.feed(std::span(buffer).first(frames * channels));
        take();
    }
    receiver.end();
    take();
    receiver.describe(recording);
    recording.damage = file.take_damage();
    return result;
}

FileDecode decode_file(const std::string& path, const ReadOptions& options) {
    FileDecode result;
    const io::Result<std::unique_ptr<SoundFile>> file = SoundFile::open(path);
    if (!file) result.error = file.error();
    return file ? decode_sound_file(**file, options) : result;
}

FileDecode decode_memory(std::span<const uint8_t> bytes, const ReadOptions& options) {
    FileDecode result;
    const io::Result<std::unique_ptr<SoundFile>> file = SoundFile::open_memory(bytes);
    if (!file) result.error = file.error();
    return file ? decode_sound_file(**file, options) : result;
}

}  // namespace audio_in
