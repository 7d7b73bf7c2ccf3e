// The two programs under test, as the test binary was built against them.
#pragma once

#include <string>

#include "support/test_files.h"

namespace testing_support {

// A shell command line that runs quelm with `arguments`.
inline std::string quelm_command(const std::string& arguments) {
    return quoted(QUELM_BINARY) + " " + arguments;
}

// A shell command line that runs quelm-decode with `arguments`.
inline std::string decoder_command(const std::string& arguments) {
    return quoted(QUELM_DECODE_BINARY) + " " + arguments;
}

// Runs quelm-decode with `arguments`.
inline CommandResult run_decoder(const std::string& arguments) {
    return run_command(decoder_command(arguments));
}

}  // namespace testing_support
