// The end signals (SIGTERM, SIGINT, SIGHUP). The first ends the reading as the end of the input
// would, so that what was received is still shown and saved; a second ends the program at once,
// leaving no temporary file.
#pragma once

namespace receiver {

// The handler to install for the end signals.
void end_reading(int signal);
// After a signal ended the reading: says so, and that what came is shown (and saved).
void tell_end_signal(bool saving);

}  // namespace receiver
