// The level an output plays at: a gain in decibels, 0 dB (the card's own full scale) and below,
// by which the host scales the card's samples on their way to the device. Recordings of what the
// card played (--wav) keep its exact bytes.
#pragma once

#include <optional>
#include <string>

namespace host::playback {

// The lowest level taken; quieter than this is silence for any sign's input.
inline constexpr double kLowestLevelDb = -60;

// The level `text` gives ("-6", "-6dB", "0"), or why it is not one.
struct ParsedLevel {
    double db = 0;
    std::optional<std::string> error;
};
ParsedLevel parse_level_db(const std::string& text);

// The factor for the samples at `db`.
double level_gain(double db);

// Which output plays the card, and how loud.
struct OutputChoice {
    std::string device;  // a name as `quelm --list-devices` prints it; "" for the default
    double level_db = 0;
};

}  // namespace host::playback
