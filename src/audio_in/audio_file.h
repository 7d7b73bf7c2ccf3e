// Recordings in any format libsndfile reads (WAV, FLAC, AIFF, Ogg, MP3, ...; integer or float
// samples; any number of channels), from a file, standard input or memory, read in chunks
// for the receiver. Reads past damage where the format allows it, and names the damage. The
// library's own messages never reach standard error; what is wrong is said in our words.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decode/recording.h"
#include "io/result.h"

namespace audio_in {

class SoundFile {
  public:
    // Opens a file by path, or standard input for "-"; a failure says why.
    static io::Result<std::unique_ptr<SoundFile>> open(const std::string& path);
    // Reads from a buffer, which must outlive the SoundFile.
    static io::Result<std::unique_ptr<SoundFile>> open_memory(std::span<const uint8_t> bytes);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    double rate_hz() const { return rate_hz_; }
    int channels() const { return channels_; }
    // Standard input that is not a regular file (or a pipe named): read as it comes, with no
    // seeking back. A FLAC stream is read past damage from its next intact frame; a WAV stream
    // whose header gives the usual unknown length is read for as long as it lasts.
    bool is_stream() const { return !reopen_; }

    // Reads whole frames into `interleaved` (frames * channels samples); 0 at the end. Where
    // the data is damaged and the file can be read again further on, the frames lost come back
    // as silence, so that times stay right, and the damage is noted.
    size_t read(std::span<float> interleaved);
    // The damage found by reads so far, each once.
    std::vector<decode::Damage> take_damage();

    struct Source;

  private:
    SoundFile() = default;
    static std::unique_ptr<SoundFile> open_path(const std::string& path, std::string& error);
    static std::unique_ptr<SoundFile> open_source(std::unique_ptr<Source> source,
                                                  std::string& error);
    bool resume_after_damage();
    bool resume_stream_after_damage();
    bool go_on_past_declared_length();
    void close_file();
    void note_damage(sf_count_t at, sf_count_t lost, const std::string& what);

    std::unique_ptr<Source> source_;
    SNDFILE* file_ = nullptr;
    bool reopen_ = false;       // the source can be opened again and sought in
    bool quiet_reads_ = false;  // the format's decoder writes to standard error
    double rate_hz_ = 0;
    int channels_ = 1;
    sf_count_t frames_ = 0;    // as the header says; SF_COUNT_MAX-like when unknown
    sf_count_t position_ = 0;  // frames handed out
    sf_count_t silence_ = 0;   // frames of lost data still to hand out as silence
    int resume_tries_ = 0;
    bool damaged_ = false;              // the last read stopped at damage
    std::vector<uint8_t> flac_header_;  // of a FLAC stream on a pipe, to read it again past damage
    // A WAV stream on a pipe whose header gives the usual unknown length: its header up to its
    // data, its bytes per frame, and where in the pipe the data now read through it started.
    std::vector<uint8_t> wav_header_;
    int wav_frame_bytes_ = 0;
    sf_count_t segment_at_ = 0;      // the pipe's offset of the segment's first data byte
    sf_count_t segment_frames_ = 0;  // frames read from the segment
    int resyncs_ = 0;
    std::string format_name_;
    std::vector<decode::Damage> damage_;
};

struct ReadOptions {
    int channel = 0;          // 1-based; 0: the first channel that carries the signal
    size_t chunk_frames = 0;  // frames per read; 0: large chunks for files, 10 ms for streams
    // Called with each block the moment it is complete.
    std::function<void(const decode::DecodedBlock&)> on_block;
    // Called with the samples of each read, interleaved, before they are decoded.
    std::function<void(std::span<const float>)> on_samples;
    bool keep_blocks = true;  // false: the recording keeps counts and the sign, not the blocks
};

struct FileDecode {
    decode::Recording recording;
    std::string error;  // why the recording could not be read; empty on success
    bool ok() const { return error.empty(); }
};

// Ends every read of a stream in progress and to come as if the input had ended, so that what
// was received so far is still reported and saved. Async-signal-safe: for a signal handler.
void stop_reading();
bool reading_stopped();

// Reads a whole recording and decodes it: the channel given (1-based), or else the first one
// that carries the signal.
FileDecode decode_file(const std::string& path, const ReadOptions& options = {});
FileDecode decode_memory(std::span<const uint8_t> bytes, const ReadOptions& options = {});
FileDecode decode_sound_file(SoundFile& file, const ReadOptions& options = {});

}  // namespace audio_in
