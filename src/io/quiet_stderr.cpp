/*
 * Points STDERR_FILENO at the null device and later back, flushing first each time so that
 * buffered text goes where it was meant to.
 */
#include "io/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "io/windows/posix_files.h"

namespace io {

QuietStderr::QuietStderr(bool quiet) {
    if (!quiet) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
#ifdef _WIN32
    const int null = io::open("NUL", O_WRONLY);
#else
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
    if (saved_ < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        // Standard error was left as it was, and -1 tells the destructor so.
        saved_ = -1;
    }
    if (null >= 0) ::close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

}  // namespace io
