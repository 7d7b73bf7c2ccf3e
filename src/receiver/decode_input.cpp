/*
 * Opens one sound input, decodes it and writes the report in one of two shapes. A stream gets its
 * header first, then each block through a callback, then a summary; a file gets a single report
 * after decoding. Both end in the same exit status, worked out from the recording. Errors go
 * through say, apart from the report.
 */
#include "receiver/decode_input.h"

#include <memory>
#include <string>

#include "audio_in/audio_file.h"
#include "decode/recording.h"
#include "decode/report.h"
#include "io/words.h"
#include "receiver/exit_status.h"
#include "receiver/report.h"
#include "receiver/say.h"

namespace receiver {

int decode_input(const Options& options, const Outputs& save) {
    const std::string& path = options.files[0];
    // The name as the report and the messages show it, escaped; JSON escapes it its own way.
    const std::string name = io::escaped_text(path);
    const std::string& report_name = options.json ? path : name;
    std::string error;
    const std::unique_ptr<audio_in::SoundFile> file = audio_in::SoundFile::open(path, error);
    if (!file) {
        say(name + ": " + error);
        return kExitBadInput;
    }
    Report out;
    const bool stream = path == "-" || file->is_stream();
    audio_in::ReadOptions read;
    read.channel = options.channel;
    // The header needs only the rate and channel count, which are known once the input is open, so
    // it can go out before any block is decoded.
    if (stream) {
        decode::Recording start;
        start.rate_hz = file->rate_hz();
        start.channels = file->channels();
        if (!options.json) out.write(decode::text_header(report_name, start));
        // Blocks are written by the callback and not kept, so memory does not grow with the length
        // of the stream.
        read.keep_blocks = false;
        read.on_block = [&](const decode::DecodedBlock& block) {
            out.write(options.json ? decode::json_block_line(block) : decode::text_block(block));
        };
    }
    const audio_in::FileDecode result = audio_in::decode_sound_file(*file, read);
    if (!result.ok()) {
        say(name + ": " + result.error);
        return kExitBadInput;
    }
    const decode::Recording& recording = result.recording;
    if (stream)
        out.write(options.json ? decode::json_summary_line(report_name, recording)
                               : decode::text_summary(report_name, recording));
    else
        out.write(options.json ? decode::json_report(report_name, recording)
                               : decode::text_report(report_name, recording));
    // A problem in the recording is told but does not replace the exit status.
    if (!recording.problem.empty()) say(name + ": " + recording.problem);
    return out.finish(exit_status(save, recording));
}

}  // namespace receiver
