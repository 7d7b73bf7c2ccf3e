// quelm-decode: reads a recording of a transfer and shows what the sign would display.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "decode/audio_file.h"
#include "decode/received_message.h"
#include "decode/report.h"
#include "io/output.h"
#include "message/message_file.h"

namespace {

constexpr int kExitComplete = 0;
constexpr int kExitIncomplete = 1;
constexpr int kExitBadInput = 2;

constexpr const char* kUsage =
    "usage: quelm-decode [--json] [--save OUT.quelm] FILE\n"
    "\n"
    "Decodes a recording of a transfer to the QUELM sign: finds each block, checks its sync,\n"
    "control byte and checksum, and shows the screens and the whole sign as dots.\n"
    "FILE is any recording libsndfile reads (WAV, FLAC, AIFF, ...; any rate, integer or float\n"
    "samples; the first channel is used). A FILE of - reads standard input.\n"
    "\n"
    "options:\n"
    "  --json      print one JSON object instead of text\n"
    "  --save OUT.quelm\n"
    "              write what was received as a message file, to edit again with quelm;\n"
    "              screens without a good block are left unlit\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "  --          end of options (for a FILE that starts with -)\n"
    "\n"
    "exit status: 0 when blocks 0 to 11 all decode with good checksums, 1 when any is\n"
    "missing or bad, 2 when the file or an option is bad.\n";

int usage_error(const std::string& message) {
    std::cerr << "quelm-decode: " << message << "\n"
              << "Try 'quelm-decode --help'.\n";
    return kExitBadInput;
}

// Writes the message the recording carries to `output`; names the screens left unlit.
bool save_received(io::Output& output, const decode::Recording& recording) {
    const std::string text = message::format_message(decode::received_message(recording).message);
    std::string error;
    if (!output.write(text, error) || !output.commit(error)) {
        std::cerr << "quelm-decode: " << error << "\n";
        return false;
    }
    const std::string& path = output.name().path;
    const std::vector<int> missing = recording.missing();
    if (!missing.empty()) {
        std::string screens;
        for (const int index : missing)
            screens += (screens.empty() ? "" : ", ") + std::to_string(index);
        std::cerr << "quelm-decode: " << path << ": screens " << screens
                  << " had no good block and are left unlit\n";
    }
    return true;
}

decode::FileDecode decode_stdin() {
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(std::cin), {});
    return decode::decode_memory(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool options_done = false;
    std::optional<std::string> save_path;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--save" || arg.starts_with("--save=")) {
            if (save_path) return usage_error("--save may be given once");
            if (arg == "--save") {
                if (i + 1 >= argc) return usage_error("--save needs a file name");
                save_path = argv[++i];
            } else {
                save_path = arg.substr(7);
            }
            if (save_path->empty()) return usage_error("--save needs a file name");
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return kExitComplete;
        } else if (arg == "--version") {
            std::cout << "quelm-decode " << QUELM_VERSION << "\n";
            return kExitComplete;
        } else {
            return usage_error("unknown option '" + arg + "'");
        }
    }
    if (files.empty()) return usage_error("no FILE given");
    if (files.size() > 1) return usage_error("one FILE only, got '" + files[1] + "' as well");

    const std::string& file = files[0];
    // The message file is opened before the decode, so that a path that cannot be written (or
    // is the recording) is found first.
    std::optional<std::vector<io::Output>> outputs;
    if (save_path) {
        std::string error;
        outputs = io::open_outputs({{"--save", *save_path}}, {{"recording", file}}, error);
        if (!outputs) return usage_error(error);
    }
    const decode::FileDecode result = file == "-" ? decode_stdin() : decode::decode_file(file);
    if (!result.ok()) {
        std::cerr << "quelm-decode: " << file << ": " << result.error << "\n";
        return kExitBadInput;
    }
    const decode::Recording& recording = result.recording;
    std::cout << (json ? decode::json_report(file, recording)
                       : decode::text_report(file, recording));
    if (!recording.problem.empty())
        std::cerr << "quelm-decode: " << file << ": " << recording.problem << "\n";
    if (outputs && !save_received(outputs->front(), recording)) return kExitIncomplete;
    return recording.complete() ? kExitComplete : kExitIncomplete;
}
