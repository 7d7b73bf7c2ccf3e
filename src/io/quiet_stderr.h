// Keeps what libraries print on standard error off the terminal while they are called (ALSA's
// "ALSA lib ..." lines, the MP3 decoder's notes, Wayland's complaint about XDG_RUNTIME_DIR):
// the program says what went wrong itself, in its own words.
#pragma once

namespace io {

// Sends standard error to /dev/null while it lives (when `quiet`), and back after.
class QuietStderr {
  public:
    explicit QuietStderr(bool quiet = true);
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace io
