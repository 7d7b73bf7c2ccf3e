// quelm: the QUELM editor, in a window or headless.
#include <iostream>
#include <string>
#include <vector>

#include "host/headless_host.h"
#include "host/options.h"
#include "io/output.h"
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
    if (options.help || options.version) {
        // A closed pipe or a full disk is an error to report, not a signal to die of.
        io::handle_signals_for_outputs();
        std::string error;
        const std::string text =
            options.help ? host::usage_text() : std::string("quelm ") + QUELM_VERSION + "\n";
        if (!io::write_standard_output(text, error)) {
            std::cerr << "quelm: " << error << "\n";
            return 1;
        }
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
