// The receiver's messages on standard error.
#pragma once

#include <string>

namespace receiver {

// "quelm-decode: MESSAGE" on standard error.
void say(const std::string& message);
// say(), then the hint to the help; returns the exit status for a bad option.
int usage_error(const std::string& message);

}  // namespace receiver
