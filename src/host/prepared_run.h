// What every run of the editor does before anything runs, headless or in a window: the outputs
// asked for are opened (each regular file as a temporary beside it, so that a path that cannot be
// written is found now rather than at the end) and the key script is read, so that any of it
// that is wrong is said before the program starts.
#pragma once

#include <string_view>
#include <vector>

#include "host/keys/key_script.h"
#include "host/options.h"
#include "io/output.h"
#include "io/result.h"

namespace host {

struct PreparedRun {
    KeyScript script;                 // empty without --keys
    std::vector<io::Output> outputs;  // --screenshot, --wav, --trace, --save, --sign-picture

    // The output of `option`, or null when it was not asked for.
    io::Output* output(std::string_view option);
};

io::Result<PreparedRun> prepare_run(const Options& options);

}  // namespace host
