/*
 * Writes messages to standard error, each joined with its prefix and newline first so that one
 * call prints it.
 */
#include "receiver/say.h"

#include <cstdio>

#include "receiver/exit_status.h"

namespace receiver {

void say(const std::string& message) {
    std::fputs(("quelm-decode: " + message + "\n").c_str(), stderr);
}

int usage_error(const std::string& message) {
    say(message);
    std::fputs("Try 'quelm-decode --help'.\n", stderr);
    return kExitBadInput;
}

}  // namespace receiver
