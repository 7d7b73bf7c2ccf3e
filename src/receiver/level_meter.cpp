/*
 * Gathers squares, samples and frames over several reads and redraws one terminal line when a
 * tenth of a second has come in, then starts the sums again. When standard error is not a
 * terminal, nothing is added up or drawn.
 */
#include "receiver/level_meter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "receiver/level.h"

namespace receiver {

namespace {
constexpr double kLowestShownDbfs = -99.9;  // what the meter's field holds
}  // namespace

LevelMeter::LevelMeter(double rate_hz)
    : shown_(isatty(STDERR_FILENO)), every_(rate_hz * kMeterEveryS) {}

void LevelMeter::add(std::span<const float> interleaved, size_t frames, double tone_samples) {
    if (!shown_) return;
    sum_squares_ += sum_of_squares(interleaved);
    samples_ += interleaved.size();
    frames_ += frames;
    if (static_cast<double>(frames_) < every_) return;
    const double level = std::max(kLowestShownDbfs, level_dbfs(sum_squares_, samples_));
    // last_tone_samples_ moves only at a redraw, so the growth in tone covers the same stretch as
    // frames_. Frames are compared here, not samples_, which counts every channel.
    const bool tones =
        tone_samples - last_tone_samples_ >= kTonesHeardShare * static_cast<double>(frames_);
    last_tone_samples_ = std::max(last_tone_samples_, tone_samples);
    char line[96];
    std::snprintf(line, sizeof line, "\r\033[Kinput %6.1f dBFS  %s", level,
                  tones ? "tones heard" : "no tones");
    std::fputs(line, stderr);
    visible_ = true;
    sum_squares_ = 0;
    samples_ = frames_ = 0;
}

void LevelMeter::clear() {
    // Without a drawn line there is nothing to erase, so callers may clear before each report
    // line.
    if (!visible_) return;
    std::fputs("\r\033[K", stderr);
    visible_ = false;
}

}  // namespace receiver
