// The temporary files beside the targets of outputs, named after their target and the process
// that made them ("NAME.tmp-PID-XXXXXX"), and listed where a signal handler can remove them.
//
// Each one is also entered in the state folder's register of temporaries (one small entry file
// per temporary, which its process holds locked while it lives). An entry whose lock is free
// belongs to a process that ended without cleaning up (a kill -9): the next run removes the
// temporary it names if that file is still the very one that process made (same device, inode
// and name). A file we did not make never matches, whatever its name.
#pragma once

#include <string>

namespace io {

// Creates a new temporary file (mode 0600) beside `target`, entered in the register. Returns
// its descriptor and sets `path`, or -1 with errno set.
int create_temporary_file(const std::string& target, std::string& path);

// Forgets a temporary file that was renamed or removed: it leaves the register too.
void forget_temporary_file(const std::string& path);

// Removes the temporaries that ended processes left, as the register names them. Done once per
// process, by the first temporary file made or by an earlier call at start-up.
void remove_leftover_temporaries();

}  // namespace io
