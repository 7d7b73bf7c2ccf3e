// The audio output a headless run plays through with --play, given by the module that holds SDL
// (a plain headless run loads none of it): the output, the wait between its samples, and the
// wait for the last of them to be heard.
#pragma once

#include <string>

#include "host/playback/output.h"

namespace host {

class HeadlessAudio : public playback::Waiter {
  public:
    // Opens the output; false with the reason when there is none (no device, no sound server).
    virtual bool start(std::string& error) = 0;
    virtual playback::Output& output() = 0;
    // Waits until everything queued has been heard, or the output is lost. With `stalled` (the
    // output stopped taking samples in the last transfer) it does not wait for it at all.
    virtual void finish(bool stalled) = 0;
};

}  // namespace host
