/*
 * Passes text to standard output until a write fails; error_ then drops later pieces and decides
 * the status in finish().
 */
#include "receiver/report.h"

#include "io/output.h"
#include "receiver/exit_status.h"
#include "receiver/say.h"

namespace receiver {

void Report::write(const std::string& text) {
    if (error_.empty()) io::write_standard_output(text, error_);
}

int Report::finish(int status) {
    if (error_.empty()) return status;
    say(error_);
    return kExitIncomplete;
}

}  // namespace receiver
