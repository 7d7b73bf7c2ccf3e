/*
 * Builds the caption from the message part and one suffix at most, chosen in a fixed order: a
 * running note, then a transfer, then a problem. A note's end is noticed only when refresh runs;
 * no timer here takes it off.
 */
#include "host/sdl/window_title.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host::sdl {

void WindowTitle::show_note(const std::string& note) {
    // A second note replaces the first and restarts the time.
    note_ = note;
    note_until_ = Clock::now() + kNoteShown;
}

void WindowTitle::refresh(const std::string& message_part,
                          const std::optional<playback::TransferProgress>& progress,
                          const std::string& problem) {
    if (note_until_ && Clock::now() >= *note_until_) note_until_.reset();
    std::string title =
        message_part.empty() ? std::string(kWindowTitle) : message_part + " - " + kWindowTitle;
    if (note_until_) {
        title += " - " + note_;
    } else if (progress) {
        // The task bar shows a transfer's progress too.
        const int left_s = static_cast<int>(std::ceil(std::max(0.0, progress->left_s)));
        // For example, 74.2 seconds left round up to 75 and show as 1:15.
        char text[64];
        std::snprintf(text, sizeof text, " - sending block %d of %d, %d:%02d left", progress->block,
                      progress->blocks, left_s / 60, left_s % 60);
        title += text;
    } else if (!problem.empty()) {
        title += " - " + problem;
    }
    if (title == title_) return;
    window_.set_title(title);
    title_ = title;
}

}  // namespace host::sdl
