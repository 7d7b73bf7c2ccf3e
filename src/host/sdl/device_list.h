// quelm --list-devices: the sound outputs (--output-device) and inputs (--check-level), one a
// line, by the names those options take.
#pragma once

namespace host::sdl {

// Prints the devices on standard output: "output" or "input", the name and (where the audio
// system has one) the description, tab-separated. The exit status.
int list_devices();

}  // namespace host::sdl
