/*
 * Prints to stderr that no window is available and returns 2.
 */
#include "host/desktop/desktop_host.h"

#include <iostream>

namespace host::desktop {

int run_desktop(const Options&) {
    std::cerr << "quelm: the window is not available in this build; use --headless\n";
    return 2;
}

}  // namespace host::desktop
