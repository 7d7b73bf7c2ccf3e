// Standard error sent to /dev/null while a QuietStderr lives: for the stretches where a library
// prints its own lines (ALSA's "ALSA lib ..." when SDL probes for a device, the MP3 decoder's
// notes under libsndfile), which are no use to our user; the program says what went wrong itself.
#pragma once

namespace io {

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
