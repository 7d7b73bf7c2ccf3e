// quelm-decode: reads a recording of a transfer, a stream or a live audio input, and shows
// what the sign would display.
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_in/audio_file.h"
#include "decode/decoder.h"
#include "decode/received_message.h"
#include "decode/report.h"
#include "io/command_line.h"
#include "io/output.h"
#include "io/temporary_files.h"
#include "io/windows/posix_files.h"
#include "io/words.h"
#include "message/message_file.h"
#include "png/sign_picture_png.h"
#ifdef QUELM_HAVE_CAPTURE
#include "audio_in/capture.h"
#endif

namespace {

constexpr int kExitComplete = 0;
constexpr int kExitIncomplete = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitNoSignal = 3;
constexpr int kMaxChannel = 1024;

constexpr const char* kUsage =
    "usage: quelm-decode [--json] [--channel N] [--save OUT.quelm]\n"
    "             [--sign-picture OUT.png [--animate]] FILE\n"
    "       quelm-decode [--json] [--channel N] [--save OUT.quelm]\n"
    "             [--sign-picture OUT.png [--animate]] --listen [--device NAME]\n"
    "       quelm-decode --list-devices\n"
    "       quelm-decode --help|--version\n"
    "\n"
    "Decodes a transfer to the QUELM sign: finds each block, checks its sync, control\n"
    "byte and checksum, and shows the screens and the whole sign as dots. FILE is any\n"
    "recording libsndfile reads (WAV, FLAC, AIFF, Ogg, MP3, ...; any rate, integer or\n"
    "float samples). A FILE of - reads standard input as a stream: each block is\n"
    "shown the moment it is complete, in constant memory however long the input.\n"
    "\n"
    "options:\n"
    "  --json           print JSON: one document for a file; for a stream or\n"
    "                   --listen, JSON Lines (one object per block as it comes, then\n"
    "                   a summary)\n"
    "  --channel N      decode channel N (from 1); by default the first channel that\n"
    "                   carries the signal\n"
    "  --listen         decode an audio input live, until the last block (control\n"
    "                   0xFB) or Ctrl+C; a level meter shows on standard error when\n"
    "                   it is a terminal\n"
    "  --device NAME    the audio input to listen to (default: the system's default)\n"
    "  --save OUT.quelm write what was received as a message file, to edit again with\n"
    "                   quelm; screens without a good block are left unlit\n"
    "  --sign-picture OUT.png\n"
    "                   draw what was received as the sign shows it: lit and unlit\n"
    "                   dots, the 12 screens apart, numbered 0 to 11; a screen\n"
    "                   without a good block is grey. For a whole transfer, the\n"
    "                   very picture the editor draws of the message it sent\n"
    "  --animate        the sign picture as an animated PNG of the 12 screens, one\n"
    "                   a second\n"
    "  --list-devices   print the audio inputs, one a line: the name and, on a sound\n"
    "                   server, a tab and the description (--device takes either);\n"
    "                   the monitors of the outputs record what an output plays\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "  --               end of options (for a FILE that starts with -)\n"
    "\n"
    "In the dots, '#' is lit and '.' unlit; ";

constexpr const char* kUsageEnd =
    "\n"
    "\n"
    "exit status: 0 when blocks 0 to 11 all decode with good checksums, 1 when any is\n"
    "missing or bad (or the report cannot be written), 2 when the file, the input or\n"
    "an option is bad, 3 when no signal was found (no tones at all).\n";

struct Options {
    bool json = false;
    int channel = 0;
    bool listen = false;
    bool list_devices = false;
    bool device_given = false;
    std::string device;
    std::optional<std::string> save_path;
    std::optional<std::string> sign_picture_path;
    bool animate = false;
    std::vector<std::string> files;
};

void say(const std::string& message) {
    std::fputs(("quelm-decode: " + message + "\n").c_str(), stderr);
}

int usage_error(const std::string& message) {
    say(message);
    std::fputs("Try 'quelm-decode --help'.\n", stderr);
    return kExitBadInput;
}

// The report on standard output, piece by piece as it comes, where a failed write is an error
// worth its own exit status.
class Report {
  public:
    void write(const std::string& text) {
        if (error_.empty()) io::write_standard_output(text, error_);
    }
    // The exit status once everything is written: 1 with the reason when a write failed.
    int finish(int status) {
        if (error_.empty()) return status;
        say(error_);
        return kExitIncomplete;
    }

  private:
    std::string error_;
};

// The end signals. The first ends the reading as the end of the input would, so that what was
// received is still shown and saved; a second ends the program at once, leaving no temporary
// file.
volatile std::sig_atomic_t g_end_signal = 0;

void end_reading(int signal) {
    if (g_end_signal != 0) {
        io::remove_temporary_files_now();
#ifdef _WIN32
        ExitProcess(signal == SIGINT ? STATUS_CONTROL_C_EXIT : 128 + signal);
#else
        struct sigaction by_default {};
        by_default.sa_handler = SIG_DFL;
        sigemptyset(&by_default.sa_mask);
        sigaction(signal, &by_default, nullptr);
        raise(signal);
#endif
        return;
    }
    g_end_signal = signal;
    audio_in::stop_reading();
}

// After a signal ended the reading: says so, and that what came is shown (and saved).
void tell_end_signal(bool saving) {
    if (g_end_signal == 0) return;
#ifdef _WIN32
    const char* name = g_end_signal == SIGINT ? "INT" : "TERM";  // Ctrl+C, or the console closed
#else
    const char* name = sigabbrev_np(g_end_signal);
#endif
    say(std::string("ended by SIG") + (name ? name : "?") + ": what was received is shown" +
        (saving ? " and saved" : ""));
}

// Writes the message the recording carries to `output`; names the screens left unlit.
bool save_received(io::Output& output, const decode::Recording& recording) {
    const std::string text = message::format_message(decode::received_message(recording).message);
    std::string error;
    if (!output.write(text, error) || !output.commit(error)) {
        say(error);
        return false;
    }
    const std::string path = io::escaped_text(output.name().path);
    const std::vector<int> missing = recording.missing();
    if (!missing.empty()) {
        std::string screens;
        for (const int index : missing)
            screens += (screens.empty() ? "" : ", ") + std::to_string(index);
        say(path + ": screens " + screens + " had no good block and are left unlit");
    }
    return true;
}

// Draws what the recording carries as the sign shows it to `output`.
bool save_sign_picture(io::Output& output, const decode::Recording& recording, bool animate) {
    const decode::SignColumns sign = recording.sign();
    const std::array<bool, decode::kBlockCount> known = recording.sign_known();
    message::SignDots dots{};
    message::ScreensKnown screens{};
    std::copy(sign.begin(), sign.end(), dots.begin());
    std::copy(known.begin(), known.end(), screens.begin());
    const std::vector<std::uint8_t> png = png::sign_picture_png(dots, screens, animate);
    std::string error = "cannot encode the sign picture";
    if (png.empty() || !output.write(png, error) || !output.commit(error)) {
        say(error);
        return false;
    }
    return true;
}

// The files written after a recording or a live input: the message and the sign picture.
struct Outputs {
    io::Output* save = nullptr;
    io::Output* sign_picture = nullptr;
    bool animate = false;
};

// The exit status for what was received, once it is shown (and saved and drawn, when asked).
int exit_status(const Outputs& outputs, const decode::Recording& recording) {
    tell_end_signal(outputs.save != nullptr);
    if (outputs.save && !save_received(*outputs.save, recording)) return kExitIncomplete;
    if (outputs.sign_picture &&
        !save_sign_picture(*outputs.sign_picture, recording, outputs.animate))
        return kExitIncomplete;
    if (recording.complete()) return kExitComplete;
    return recording.problem.empty() && !recording.carrier_heard() ? kExitNoSignal
                                                                   : kExitIncomplete;
}

constexpr io::OptionSpec kOptionTable[] = {
    {"--json"},
    {"--channel", "a channel number"},
    {"--listen"},
    {"--device", "the name of an audio input"},
    {"--save", "a file name"},
    {"--sign-picture", "a file name"},
    {"--animate"},
    {"--list-devices"},
    {"--help", {}, "-h"},
    {"--version"},
};

// The options given, into `options`; -1 to go on, or the exit status to end with.
int take_options(const io::CommandLine& line, Options& options) {
    options.json = line.has("--json");
    options.listen = line.has("--listen");
    options.list_devices = line.has("--list-devices");
    if (const std::optional<std::string> text = line.value("--channel")) {
        int channel = 0;
        const auto [end, error] =
            std::from_chars(text->data(), text->data() + text->size(), channel);
        if (error != std::errc() || end != text->data() + text->size() || channel < 1 ||
            channel > kMaxChannel)
            return usage_error("--channel " + io::quoted_token(*text) +
                               ": give a channel number from 1 to " + std::to_string(kMaxChannel));
        options.channel = channel;
    }
    if (const std::optional<std::string> device = line.value("--device")) {
        options.device = *device;
        options.device_given = true;
    }
    options.save_path = line.value("--save");
    if (options.save_path == "") return usage_error("--save needs a file name");
    if (options.save_path == "-")
        return usage_error("--save cannot be - (standard output carries the report)");
    options.sign_picture_path = line.value("--sign-picture");
    if (options.sign_picture_path == "") return usage_error("--sign-picture needs a file name");
    if (options.sign_picture_path == "-")
        return usage_error("--sign-picture cannot be - (standard output carries the report)");
    options.animate = line.has("--animate");
    options.files = line.operands;
    return -1;
}

// Which options go together, and the input: -1 to go on, or the exit status to end with.
int check_combination(const Options& options) {
    if (options.animate && !options.sign_picture_path)
        return usage_error("--animate needs --sign-picture OUT.png");
    if (options.list_devices) {
        if (options.listen || !options.files.empty() || options.save_path ||
            options.sign_picture_path)
            return usage_error("--list-devices goes alone");
        return -1;
    }
    if (options.device_given && !options.listen) return usage_error("--device needs --listen");
    if (options.listen) {
        if (!options.files.empty())
            return usage_error("--listen reads an audio input, not FILE " +
                               io::quoted_text(options.files[0]));
        return -1;
    }
    if (options.files.empty()) return usage_error("no FILE given");
    if (options.files.size() > 1)
        return usage_error("one FILE only, got " + io::quoted_text(options.files[1]) +
                           " as well");
    return -1;
}

// Parses the command line; returns -1 to go on, or the exit status to end with.
int parse(int argc, char** argv, Options& options) {
#ifdef _WIN32
    io::prepare_windows_console();
    const std::vector<std::string> args = io::utf8_arguments();  // any name, not the ANSI page's
    (void)argc, (void)argv;
#else
    const std::vector<std::string> args(argv + 1, argv + argc);
#endif
    const io::Result<io::CommandLine> parsed = io::parse_command_line(args, kOptionTable);
    if (!parsed) return usage_error(parsed.error());
    const io::CommandLine& line = *parsed;
    if (line.has("--help") || line.has("--version")) {
        Report out;
        out.write(line.has("--help")
                      ? std::string(kUsage) + decode::kUnknownDotMeaning + kUsageEnd
                      : std::string("quelm-decode ") + QUELM_VERSION + "\n");
        return out.finish(kExitComplete);
    }
    if (const int status = take_options(line, options); status >= 0) return status;
    return check_combination(options);
}

// A file: decoded to its end, then shown. A stream: shown piece by piece as it comes.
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
    if (stream) {
        decode::Recording start;
        start.rate_hz = file->rate_hz();
        start.channels = file->channels();
        if (!options.json) out.write(decode::text_header(report_name, start));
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
    if (!recording.problem.empty()) say(name + ": " + recording.problem);
    return out.finish(exit_status(save, recording));
}

#ifdef QUELM_HAVE_CAPTURE

constexpr int kReadWaitMs = 20;
constexpr double kMeterEveryS = 0.1;
// The meter says the tones are heard when at least this share of the last stretch was tone.
constexpr double kTonesHeardShare = 0.3;

// The one-line level meter on a terminal's standard error.
class LevelMeter {
  public:
    explicit LevelMeter(double rate_hz)
        : shown_(isatty(STDERR_FILENO)), every_(rate_hz * kMeterEveryS) {}

    void add(std::span<const float> interleaved, size_t frames, double tone_samples) {
        if (!shown_) return;
        for (float s : interleaved) sum_squares_ += static_cast<double>(s) * s;
        samples_ += interleaved.size();
        frames_ += frames;
        if (frames_ < every_) return;
        const double rms =
            std::sqrt(sum_squares_ / static_cast<double>(std::max<size_t>(1, samples_)));
        const double level_db = rms > 0 ? std::max(-99.9, 20 * std::log10(rms)) : -99.9;
        const bool tones =
            tone_samples - last_tone_samples_ >= kTonesHeardShare * static_cast<double>(frames_);
        last_tone_samples_ = std::max(last_tone_samples_, tone_samples);
        char line[96];
        std::snprintf(line, sizeof line, "\r\033[Kinput %6.1f dBFS  %s", level_db,
                      tones ? "tones heard" : "no tones");
        std::fputs(line, stderr);
        visible_ = true;
        sum_squares_ = 0;
        samples_ = frames_ = 0;
    }
    // Clears the meter's line before a report line goes to the same terminal.
    void clear() {
        if (!visible_) return;
        std::fputs("\r\033[K", stderr);
        visible_ = false;
    }

  private:
    bool shown_;
    double every_;
    bool visible_ = false;
    double sum_squares_ = 0;
    size_t samples_ = 0;
    size_t frames_ = 0;
    double last_tone_samples_ = 0;
};

// Whether the tones are heard on a live input, from the tracker's steady tone: a line in the
// report when they start and when they have been gone for a while (the quiet between blocks is
// not an end).
class CarrierWatch {
  public:
    explicit CarrierWatch(double rate_hz) : rate_hz_(rate_hz) {}

    // After each read: the frames read, their level and the receiver's tone samples so far.
    // Returns the report's line, or "".
    std::string add(std::span<const float> interleaved, size_t frames, double tone_samples,
                    bool json) {
        double squares = 0;
        for (float s : interleaved) squares += std::isfinite(s) ? static_cast<double>(s) * s : 0;
        const double level_db =
            squares > 0 ? 10 * std::log10(squares / static_cast<double>(interleaved.size())) : -120;
        const double before = frames_;
        frames_ += static_cast<double>(frames);
        const bool tones =
            tone_samples - last_tone_samples_ >= kTonesHeardShare * static_cast<double>(frames);
        last_tone_samples_ = std::max(last_tone_samples_, tone_samples);
        if (tones) last_heard_ = frames_;
        if (!on_ && tones) {
            on_ = true;
            const double at = before / rate_hz_;
            return json ? decode::json_carrier_line(true, at, level_db)
                        : decode::text_carrier(true, at, level_db);
        }
        if (on_ && (frames_ - last_heard_) / rate_hz_ >= kCarrierGoneS) {
            on_ = false;
            const double at = last_heard_ / rate_hz_;
            return json ? decode::json_carrier_line(false, at, level_db)
                        : decode::text_carrier(false, at, level_db);
        }
        return "";
    }

    // The end line for a carrier still heard when listening ends, or "".
    std::string finish(bool json) {
        if (!on_) return "";
        on_ = false;
        const double at = last_heard_ / rate_hz_;
        return json ? decode::json_carrier_line(false, at, 0) : decode::text_carrier(false, at, 0);
    }

  private:
    static constexpr double kCarrierGoneS = 0.6;  // longer than a leader and its silence
    double rate_hz_;
    double frames_ = 0;
    double last_tone_samples_ = 0;
    double last_heard_ = 0;
    bool on_ = false;
};

int list_devices() {
    std::string error;
    const std::vector<audio_in::InputDevice> devices = audio_in::capture_devices(error);
    if (!error.empty()) {
        say(error);
        return kExitBadInput;
    }
    if (devices.empty()) {
        say("no audio input found: connect a microphone or a line input, or start a sound "
            "server (PulseAudio or PipeWire), whose monitors record what an output plays");
        return kExitBadInput;
    }
    // One input a line: the name, then (tab-separated) the description; --device takes either.
    Report out;
    for (const audio_in::InputDevice& device : devices) {
        std::string line = io::escaped_text(device.name);
        if (!device.description.empty()) line += "\t" + io::escaped_text(device.description);
        if (device.monitor) line += " (what this output plays)";
        out.write(line + "\n");
    }
    return out.finish(kExitComplete);
}

// Decodes an audio input live until the last block, Ctrl+C or the end of the input.
int listen(const Options& options, const Outputs& save) {
    std::string error;
    const std::unique_ptr<audio_in::Capture> capture =
        audio_in::Capture::open(options.device, error);
    if (!capture) {
        say(error);
        return kExitBadInput;
    }
    if (options.channel > capture->channels()) {
        say("there is no channel " + std::to_string(options.channel) + ": the input has " +
            std::to_string(capture->channels()));
        return kExitBadInput;
    }
    const std::string name = options.device.empty() ? "default input" : options.device;
    decode::Receiver receiver(capture->rate_hz(), capture->channels(), options.channel);
    decode::Recording recording;
    receiver.describe(recording);
    Report out;
    if (!options.json) out.write(decode::text_header(name, recording));
    LevelMeter meter(capture->rate_hz());
    CarrierWatch carrier(capture->rate_hz());
    std::vector<float> buffer(static_cast<size_t>(capture->rate_hz() * kMeterEveryS) *
                              static_cast<size_t>(capture->channels()));
    bool last_seen = false;
    const auto take = [&] {
        for (const decode::DecodedBlock& block : receiver.take_blocks()) {
            meter.clear();
            recording.add(block);
            recording.drop_blocks();
            out.write(options.json ? decode::json_block_line(block) : decode::text_block(block));
            last_seen = last_seen || block.last;
        }
    };
    while (!audio_in::reading_stopped() && !last_seen) {
        const size_t frames = capture->read(buffer, kReadWaitMs);
        if (frames == 0) continue;
        const auto samples =
            std::span(buffer).first(frames * static_cast<size_t>(capture->channels()));
        receiver.feed(samples);
        if (const std::string line =
                carrier.add(samples, frames, receiver.tone_samples(), options.json);
            !line.empty()) {
            meter.clear();
            out.write(line);
        }
        take();
        if (!last_seen) meter.add(samples, frames, receiver.tone_samples());
    }
    receiver.end();
    take();
    meter.clear();
    out.write(carrier.finish(options.json));
    receiver.describe(recording);
    out.write(options.json ? decode::json_summary_line(name, recording)
                           : decode::text_summary(name, recording));
    return out.finish(exit_status(save, recording));
}

#else

int list_devices() {
    say("this build has no audio input support (it was built without SDL2)");
    return kExitBadInput;
}

int listen(const Options&, const Outputs&) {
    return list_devices();
}

#endif

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parse(argc, argv, options); status >= 0) return status;
    if (options.list_devices) return list_devices();
    // SIGTERM, SIGINT and SIGHUP end the reading; a closed pipe is a write error to report.
    io::handle_end_signals(end_reading);
    io::remove_leftover_temporaries();  // what a run killed earlier left beside its outputs
    // The output files are opened before anything is decoded, so that a path that cannot be
    // written (or is the recording) is found first.
    std::vector<io::NamedPath> wanted;
    if (options.save_path) wanted.push_back({"--save", *options.save_path});
    if (options.sign_picture_path) wanted.push_back({"--sign-picture", *options.sign_picture_path});
    std::optional<std::vector<io::Output>> outputs;
    Outputs save;
    save.animate = options.animate;
    if (!wanted.empty()) {
        std::vector<io::NamedPath> inputs;
        if (!options.files.empty()) inputs.push_back({"recording", options.files[0]});
        std::string error;
        outputs = io::open_outputs(wanted, inputs, error);
        if (!outputs) return usage_error(error);
        for (io::Output& output : *outputs)
            (output.name().option == "--save" ? save.save : save.sign_picture) = &output;
    }
    if (options.listen) return listen(options, save);
    return decode_input(options, save);
}
