// quelm: the QUELM editor, in a window or headless.
#include <iostream>
#include <string>
#include <vector>

#include "host/headless_host.h"
#include "host/options.h"
#ifdef QUELM_HAVE_DESKTOP
#include "host/desktop/desktop_host.h"
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = host::parse_options(args);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "quelm: " << *error << "\n";
        return 2;
    }
    const host::Options& options = std::get<host::Options>(parsed);
    if (options.help) {
        std::cout << host::usage_text();
        return 0;
    }
    if (options.version) {
        std::cout << "quelm " << QUELM_VERSION << "\n";
        return 0;
    }
    if (options.headless) return host::run_headless(options);
#ifdef QUELM_HAVE_DESKTOP
    return host::desktop::run_desktop(options);
#else
    std::cerr << "quelm: this build has no window; use --headless\n";
    return 2;
#endif
}
