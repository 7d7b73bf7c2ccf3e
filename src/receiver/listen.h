// A live audio input: its list, and decoding it until the last block, Ctrl+C or its end.
#pragma once

#include "receiver/options.h"
#include "receiver/outputs.h"

namespace receiver {

// Prints the audio inputs, one a line; returns the exit status.
int list_devices();
// Returns the exit status.
int listen(const Options& options, const Outputs& outputs);

}  // namespace receiver
