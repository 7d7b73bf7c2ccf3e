// The program's arguments as UTF-8, once per program at start-up. On Windows they come from the
// wide command line (main's argv is in the ANSI code page, which cannot hold every name), and
// the console is set up first (see prepare_windows_console).
#pragma once

#include <string>
#include <vector>

#include "io/windows/posix_files.h"

namespace io {

inline std::vector<std::string> program_arguments([[maybe_unused]] int argc,
                                                  [[maybe_unused]] char** argv) {
#ifdef _WIN32
    prepare_windows_console();
    return utf8_arguments();
#else
    return {argv + 1, argv + argc};
#endif
}

}  // namespace io
