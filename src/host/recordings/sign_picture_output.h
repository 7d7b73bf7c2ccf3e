// The message as the sign shows it, written as a PNG (--sign-picture).
#pragma once

#include <string>

#include "io/output.h"
#include "message/message_file.h"

namespace host {

// Writes the sign showing `message`'s dots to `output` (animated: its screens in turn) and
// commits it. On failure returns false with `error`.
bool save_sign_picture(io::Output& output, const message::Message& message, bool animate,
                       std::string& error);

}  // namespace host
