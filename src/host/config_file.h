// The settings file of the window and --play, $XDG_CONFIG_HOME/quelm/quelm.conf (by default
// ~/.config/quelm/quelm.conf): lines of `key = value`, `#` to the end of a line a comment, for
// the window's scale and aspect and the sound output and its level. Every option given on the
// command line wins over the file.
//
//   scale = 2                  # as --scale
//   aspect = off               # on: the 4:3 shape (the default); off: as --no-aspect
//   output-device = alsa_output.usb-cable.analog-stereo   # as --output-device
//   level = -6                 # as --level
#pragma once

#include <string>

#include "host/options.h"
#include "io/result.h"

namespace host {

// The file's path; "" when neither XDG_CONFIG_HOME nor HOME names an absolute folder.
std::string config_file_path();

// `options` with what the file at `path` sets and the command line left unset. No file is no
// setting; a file that cannot be read, a key not known and a bad value are errors that name the
// file and the line.
io::Result<Options> apply_config_file(Options options, const std::string& path);

}  // namespace host
