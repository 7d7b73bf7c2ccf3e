// The command line of quelm-decode: what it asks for, and its checks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace receiver {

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

// Parses the command line into `options`; returns -1 to go on, or the exit status to end with
// (after --help, --version or a bad option, which it reports).
int parse(int argc, char** argv, Options& options);

}  // namespace receiver
