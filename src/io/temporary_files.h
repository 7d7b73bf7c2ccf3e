// The temporary files beside the targets of outputs: named after their target and the process
// that made them, so that a later run can tell its own stale ones (left by a kill -9) from those
// of a run still going, and listed where a signal handler can remove them.
#pragma once

#include <string>

namespace io {

// Removes the temporary files that ended processes left for `target`, then creates a new one
// (mode 0600) beside it. Returns its descriptor and sets `path`, or -1 with errno set.
int create_temporary_file(const std::string& target, std::string& path);

// Forgets a temporary file that was renamed or removed.
void forget_temporary_file(const std::string& path);

}  // namespace io
