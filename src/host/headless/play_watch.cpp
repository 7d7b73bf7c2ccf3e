/*
 * Follows transfers in a headless run with sound: one class collects how each ended, the other
 * shows a countdown on the terminal while waiting for the output.
 */
#include "host/headless/play_watch.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

void TransferOutcomes::take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) {
    // A program waiting for a key has left its transfer, so the outcome is collected before new
    // keys can start another.
    if (waiting) finish();
    keys_.take_due_keys(pc, waiting, keys);
}

void TransferOutcomes::finish() {
    // end_transfer() yields nothing when there is no transfer to end, so extra calls add no entry.
    if (const auto outcome = player_.end_transfer()) outcomes_.push_back(*outcome);
}

std::vector<std::string> TransferOutcomes::failures() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < outcomes_.size(); ++i) {
        const playback::TransferOutcome& o = outcomes_[i];
        if (o.sent) continue;
        // Numbers count whole transfers too: if only the second of three failed, it is reported as
        // transfer 2.
        lines.push_back("transfer " + std::to_string(i + 1) + " was not sent whole: " +
                        (o.output_lost ? "the sound output was lost" : "it was aborted (Esc)") +
                        " in block " + std::to_string(o.block) + " of " + std::to_string(kScreens));
    }
    return lines;
}

ProgressWaiter::ProgressWaiter(HeadlessAudio& audio, playback::CardPlayer& player)
    : audio_(audio), player_(player), terminal_(isatty(STDERR_FILENO) == 1) {}

void ProgressWaiter::wait(pc::Pc& pc, int timeout_ms) {
    if (terminal_) {
        const std::optional<playback::TransferProgress> progress = player_.progress();
        std::string line;
        if (progress) {
            // Rounded up, so 65.2 seconds shows as 1:06 and 0:00 appears only when nothing is
            // left.
            const int left_s = static_cast<int>(std::ceil(std::max(0.0, progress->left_s)));
            char text[64];
            std::snprintf(text, sizeof text, "quelm: sending block %d of %d, %d:%02d left",
                          progress->block, progress->blocks, left_s / 60, left_s % 60);
            line = text;
        }
        // The line is rewritten only when its text changes; without progress it is empty, which
        // erases the old one.
        if (line != shown_) {
            std::fputs(("\r\033[K" + line).c_str(), stderr);
            std::fflush(stderr);
            shown_ = line;
        }
    }
    audio_.wait(pc, timeout_ms);
}

void ProgressWaiter::clear() {
    // Off a terminal shown_ stays empty, so no escape codes are written.
    if (shown_.empty()) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_.clear();
}

}  // namespace host
