// The window's title: the message's name, the program's, and after them a note for a few
// seconds (saved, the output back, ...), else a transfer's progress, else a standing problem
// (typing unprotected); set on the window only when it changes.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "host/playback/transfer_plan.h"
#include "host/sdl/desktop_window.h"

namespace host::sdl {

class WindowTitle {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kNoteShown = std::chrono::seconds(4);

    explicit WindowTitle(DesktopWindow& window) : window_(window) {}

    // Shows `note` for kNoteShown from now on (from the next refresh).
    void show_note(const std::string& note);
    // Sets the title from the message's part (`message_part`, "" for none), what a transfer
    // shows and a standing `problem` ("" for none); takes a note off once its time is up.
    void refresh(const std::string& message_part,
                 const std::optional<playback::TransferProgress>& progress,
                 const std::string& problem);
    // When the note shown goes, if one is.
    std::optional<Clock::time_point> note_until() const { return note_until_; }

  private:
    DesktopWindow& window_;
    std::string title_ = kWindowTitle;
    std::string note_;
    std::optional<Clock::time_point> note_until_;
};

}  // namespace host::sdl
