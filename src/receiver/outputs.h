// The files written after a recording or a live input (the message and the sign picture), and
// the exit status for what was received.
#pragma once

#include "decode/recording.h"
#include "io/output.h"

namespace receiver {

struct Outputs {
    io::Output* save = nullptr;
    io::Output* sign_picture = nullptr;
    bool animate = false;
};

// The exit status for what was received, once it is shown (and saved and drawn, when asked).
int exit_status(const Outputs& outputs, const decode::Recording& recording);

}  // namespace receiver
