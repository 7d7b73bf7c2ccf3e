/*
 * Turns the program's arguments into Options, or into an exit status when the program should end
 * at once. parse splits the arguments by the option table and answers --help and --version itself.
 * Otherwise take_options checks each value on its own and stores it, and check_combination then
 * judges the stored options together. These steps share one convention: -1 means go on, and a
 * value of 0 or more is the status to end with.
 */
#include "receiver/options.h"

#include <charconv>
#include <string>
#include <vector>

#include "decode/report.h"
#include "io/command_line.h"
#include "io/program_arguments.h"
#include "io/words.h"
#include "receiver/exit_status.h"
#include "receiver/report.h"
#include "receiver/say.h"

namespace receiver {

namespace {

constexpr int kMaxChannel = 1024;

// The help is in two parts because parse puts decode::kUnknownDotMeaning between them. This part
// therefore ends in the middle of a sentence, and kUsageEnd starts with the line break that closes
// it.
constexpr const char* kUsage =
    "usage: quelm-decode [--json] [--channel N] [--save OUT.quelm]\n"
    "             [--sign-picture OUT.png [--animate]] [--plot OUT.png] FILE\n"
    "       quelm-decode [--json] [--channel N] [--save OUT.quelm]\n"
    "             [--sign-picture OUT.png [--animate]] [--plot OUT.png]\n"
    "             --listen [--device NAME]\n"
    "             [--wait-for-input]\n"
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
    "  --wait-for-input when the audio input goes away (its sound server ends, the\n"
    "                   device is unplugged), wait for it to come back and go on;\n"
    "                   without it --listen ends with exit status 4\n"
    "  --save OUT.quelm write what was received as a message file, to edit again with\n"
    "                   quelm; screens without a good block are left unlit\n"
    "  --sign-picture OUT.png\n"
    "                   draw what was received as the sign shows it: lit and unlit\n"
    "                   dots, the 12 screens apart, numbered 0 to 11; a screen\n"
    "                   without a good block is grey. For a whole transfer, the\n"
    "                   very picture the editor draws of the message it sent\n"
    "  --animate        the sign picture as an animated PNG of the 12 screens, one\n"
    "                   a second\n"
    "  --plot OUT.png   draw the signal: each block's span coloured by how it came\n"
    "                   (good, doubtful, lost) with its index and SNR, the envelope,\n"
    "                   and a spectrogram with the two tones marked\n"
    "  --list-devices   print the audio inputs, one a line: the name and, on a sound\n"
    "                   server, a tab and the description (--device takes either);\n"
    "                   the monitors of the outputs record what an output plays\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "  --               end of options (for a FILE that starts with -)\n"
    "\n"
    "In the dots, '#' is lit and '.' unlit; ";

constexpr const char* kUsageEnd =
    "\n"
    "\n"
    "exit status: 0 when blocks 0 to 11 all decode good, 1 when any is missing, bad\n"
    "or doubtful (its checksum holds, but the recording does not tell its frame from\n"
    "another that the checksum passes too), or the report cannot be written, 2 when\n"
    "the file, the input or an option is bad, 3 when no signal was found, 4 when the\n"
    "input of --listen was lost (stalled or gone) before the whole message came.\n";

// An entry with a second string is an option that take_options reads with a value; the others are
// plain switches, asked for with has. --help leaves that string empty to reach the third field,
// its short form. A new option needs an entry here, a line in take_options and its text in kUsage.
constexpr io::OptionSpec kOptionTable[] = {
    {"--json"},
    {"--channel", "a channel number"},
    {"--listen"},
    {"--device", "the name of an audio input"},
    {"--wait-for-input"},
    {"--save", "a file name"},
    {"--sign-picture", "a file name"},
    {"--plot", "a file name"},
    {"--animate"},
    {"--list-devices"},
    {"--help", {}, "-h"},
    {"--version"},
};

// The options given, into `options`; -1 to go on, or the exit status to end with.
int take_options(const io::CommandLine& line, Options& options) {
    options.json = line.has("--json");
    options.listen = line.has("--listen");
    options.wait_for_input = line.has("--wait-for-input");
    options.list_devices = line.has("--list-devices");
    if (const std::optional<std::string> text = line.value("--channel")) {
        int channel = 0;
        const auto [end, error] =
            std::from_chars(text->data(), text->data() + text->size(), channel);
        // The whole text must be a number, so the end of the parse is checked as well as the
        // error: "2x" parses as 2 but stops before the x, and is refused. "+2" fails too, as
        // from_chars takes no plus sign, and a number too large for int comes back as an error.
        // "0" parses but is below 1, since channels count from 1.
        if (error != std::errc() || end != text->data() + text->size() || channel < 1 ||
            channel > kMaxChannel)
            return usage_error("--channel " + io::quoted_token(*text) +
                               ": give a channel number from 1 to " + std::to_string(kMaxChannel));
        // Set only when the option was given; otherwise the channel keeps the value that Options
        // came with.
        options.channel = channel;
    }
    if (const std::optional<std::string> device = line.value("--device")) {
        options.device = *device;
        // Kept apart from the name so that check_combination can tell that --device was given,
        // whatever its text, and refuse it without --listen.
        options.device_given = true;
    }
    // An option that was not given leaves the optional without a value, which equals no string, so
    // the two checks below stop only a name that was really given. The other two output paths are
    // handled in the same way.
    options.save_path = line.value("--save");
    if (options.save_path == "") return usage_error("--save needs a file name");
    if (options.save_path == "-")
        return usage_error("--save cannot be - (standard output carries the report)");
    options.sign_picture_path = line.value("--sign-picture");
    if (options.sign_picture_path == "") return usage_error("--sign-picture needs a file name");
    if (options.sign_picture_path == "-")
        return usage_error("--sign-picture cannot be - (standard output carries the report)");
    options.plot_path = line.value("--plot");
    if (options.plot_path == "") return usage_error("--plot needs a file name");
    if (options.plot_path == "-")
        return usage_error("--plot cannot be - (standard output carries the report)");
    options.animate = line.has("--animate");
    // Operands are taken as they come; how many are allowed depends on the other options, so
    // check_combination counts them.
    options.files = line.operands;
    return -1;
}

// Which options go together, and the input: -1 to go on, or the exit status to end with.
int check_combination(const Options& options) {
    // This comes before the branches that return early, so it holds for a file, for --listen and
    // for --list-devices alike.
    if (options.animate && !options.sign_picture_path)
        return usage_error("--animate needs --sign-picture OUT.png");
    // Listing reads no input and saves nothing, so it returns before the checks that ask for a
    // FILE. --json and --channel are not among the options refused with it.
    if (options.list_devices) {
        if (options.listen || !options.files.empty() || options.save_path ||
            options.sign_picture_path || options.plot_path)
            return usage_error("--list-devices goes alone");
        return -1;
    }
    if (options.device_given && !options.listen) return usage_error("--device needs --listen");
    if (options.wait_for_input && !options.listen)
        return usage_error("--wait-for-input needs --listen");
    // Live input takes the place of FILE, so this branch must return before the check for a
    // missing one. With "--listen a.wav" the message names a.wav.
    if (options.listen) {
        if (!options.files.empty())
            return usage_error("--listen reads an audio input, not FILE " +
                               io::quoted_text(options.files[0]));
        return -1;
    }
    // From here on the input can only be a FILE, and exactly one must be left, because
    // decode_input reads files[0] and looks at no other. For "a.wav b.wav" the message names
    // b.wav, the first one too many.
    if (options.files.empty()) return usage_error("no FILE given");
    if (options.files.size() > 1)
        return usage_error("one FILE only, got " + io::quoted_text(options.files[1]) + " as well");
    return -1;
}

}  // namespace

int parse(int argc, char** argv, Options& options) {
    const std::vector<std::string> args = io::program_arguments(argc, argv);
    const io::Result<io::CommandLine> parsed = io::parse_command_line(args, kOptionTable);
    if (!parsed) return usage_error(parsed.error());
    const io::CommandLine& line = *parsed;
    // Answered before any value is checked, so "--help --channel 0" shows the help and does not
    // complain about the channel. A command line that the parser itself rejects has already ended
    // above. When both are given, --help wins.
    if (line.has("--help") || line.has("--version")) {
        Report out;
        out.write(line.has("--help") ? std::string(kUsage) + decode::kUnknownDotMeaning + kUsageEnd
                                     : std::string("quelm-decode ") + QUELM_VERSION + "\n");
        return out.finish(kExitComplete);
    }
    // The test is for 0 or more, not for nonzero, because 0 is itself an exit status
    // (kExitComplete). When a status is returned here, options may be only partly filled and
    // should not be used.
    if (const int status = take_options(line, options); status >= 0) return status;
    return check_combination(options);
}

}  // namespace receiver
