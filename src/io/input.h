// Inputs read whole, within a bound: a file, a FIFO or standard input ("-"), never a folder,
// never more than the program can hold.
#pragma once

#include <cstddef>
#include <string>

#include "io/output.h"

namespace io {

// Reads all of `input` into `contents`. Refuses a folder and anything over `max_bytes` (read no
// further than that). On failure returns false with a message naming the option and the file.
bool read_input(const NamedPath& input, std::size_t max_bytes, std::string& contents,
                std::string& error);

}  // namespace io
