// Inputs read whole, within a bound: a file, a FIFO or standard input ("-"), never a folder,
// never more than the program can hold.
#pragma once

#include <cstddef>
#include <string>

#include "io/output.h"
#include "io/result.h"

namespace io {

// Reads all of `input`. Refuses a folder and anything over `max_bytes` (read no
// further than that). A failure names the option (where it has one) and the file.
Result<std::string> read_input(const NamedPath& input, std::size_t max_bytes);

// Reads the regular file at `path` whole, for a file the program also writes back or keeps
// (a message file, the recovery copy). Anything else (a folder, a FIFO, a device) is refused at
// once, without waiting on it, as is a file over `max_bytes`. The error names the file quoted
// and escaped.
Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);

}  // namespace io
