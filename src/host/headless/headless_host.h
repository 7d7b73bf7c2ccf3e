// The headless host: the editor driven by a key script, with no window and no audio device.
// At the end it writes the screenshot, the WAV and the trace that were asked for.
#pragma once

#include <string>

#include "host/headless/headless_audio.h"
#include "host/options.h"

namespace host {

// Runs the editor headless. Returns the process exit status: 0 at the program's exit or the end
// of the script, 2 for a bad script or an output that cannot be written (found before the run),
// 1 when writing an output fails at the end (message on stderr). With `audio` (--play) every
// transfer also plays through it in real time, the run ends once the last sample is heard, and
// the status is 1 as well when the output is refused or a transfer was not sent whole.
int run_headless(const Options& options, HeadlessAudio* audio = nullptr);

}  // namespace host
