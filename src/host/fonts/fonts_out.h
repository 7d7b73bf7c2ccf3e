// The run that writes the editor's fonts out and exits: --export-font N FILE.bdf and
// --font-sheet FILE.png, together or alone.
#pragma once

#include "host/options.h"

namespace host {

// Writes what `options` ask for; both outputs are put in place together or neither is. Returns
// the exit status: 0, 2 when an output cannot be opened, 1 when it cannot be written.
int write_fonts_out(const Options& options);

}  // namespace host
