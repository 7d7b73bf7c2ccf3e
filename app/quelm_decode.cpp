// quelm-decode: reads a recording of a transfer and shows what the sign would display.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/audio_file.h"
#include "decode/report.h"

namespace {

constexpr int kExitComplete = 0;
constexpr int kExitIncomplete = 1;
constexpr int kExitBadInput = 2;

constexpr const char* kUsage =
    "usage: quelm-decode [--json] FILE\n"
    "\n"
    "Decodes a recording of a transfer to the QUELM sign: finds each block, checks its sync,\n"
    "control byte and checksum, and shows the screens and the whole sign as dots.\n"
    "FILE is any recording libsndfile reads (WAV, FLAC, AIFF, ...; any rate, integer or float\n"
    "samples; the first channel is used). A FILE of - reads standard input.\n"
    "\n"
    "options:\n"
    "  --json      print one JSON object instead of text\n"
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

decode::FileDecode decode_stdin() {
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(std::cin), {});
    return decode::decode_memory(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool options_done = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--json") {
            json = true;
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
    return recording.complete() ? kExitComplete : kExitIncomplete;
}
