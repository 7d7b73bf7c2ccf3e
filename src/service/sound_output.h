// The sign's sound output through SDL: a device chosen by name (as `quelm --list-devices` names
// it) or the default one, and the host loop a real-time transfer waits in. Lives on the thread
// that plays.
#pragma once

#include <memory>
#include <string>

#include "host/playback/output.h"

namespace service {

class SoundOutput : public host::playback::Waiter {
  public:
    virtual ~SoundOutput() = default;
    // Opens the device; false with the reason when it cannot (no device, no sound server).
    virtual bool start(std::string& error) = 0;
    virtual host::playback::Output& output() = 0;
    // Waits until everything queued has been heard, or the output is lost.
    virtual void finish() = 0;
};

// `device`: a name as `quelm --list-devices` prints it, "" for the default output; `level_db`:
// the level it plays at, 0 dB and below.
std::unique_ptr<SoundOutput> make_sound_output(const std::string& device, double level_db);

}  // namespace service
