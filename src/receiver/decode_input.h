// A recording given as FILE: a file decoded to its end, then shown; a stream (a pipe, or - for
// standard input) shown piece by piece as it comes.
#pragma once

#include "receiver/options.h"
#include "receiver/outputs.h"

namespace receiver {

// Returns the exit status.
int decode_input(const Options& options, const Outputs& outputs);

}  // namespace receiver
