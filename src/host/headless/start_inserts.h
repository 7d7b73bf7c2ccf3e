// What `--insert` (a picture) and `--insert-text` (text in a BDF font) put in at the cursor of
// the message a run starts with, in that order: one rule for the headless host and the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/options.h"
#include "io/result.h"
#include "message/message_file.h"

namespace host {

// Puts the inserts that `options` names into `start_message` (a blank message when there is
// none yet). Gives the warnings to say (characters the font lacks), or why an insert cannot be
// made; `start_message` is then unchanged.
io::Result<std::vector<std::string>> put_in_start_inserts(
    const Options& options, std::optional<message::Message>& start_message);

}  // namespace host
