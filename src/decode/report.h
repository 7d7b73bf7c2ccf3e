// The two ways a decoded recording is shown: text for people, JSON for programs.
#pragma once

#include <string>

#include "decode/recording.h"

namespace decode {

// Per block: index, control byte, last or not, checksum, start time and the screen as seven
// rows of 24 dots ('#' lit, '.' unlit, '?' not received); then the sign as seven rows of 288
// ('?' for screens without a good block), the text read back from the sign's columns with the
// font of each run, and a closing verdict line.
std::string text_report(const std::string& file, const Recording& recording);

// {"file", "rate", "complete", "missing", "text", "text_runs": [{"font", "text"}],
//  "blocks": [{"index", "control", "last", "checksum_ok",
// "status", "start_s", "bytes", "columns"}]}; columns are 24 integers, dots in bits 0 (top) to 6.
// index and control are null when they were not received or not valid.
std::string json_report(const std::string& file, const Recording& recording);

}  // namespace decode
