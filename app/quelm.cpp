// quelm: the QUELM editor, in a window or headless.
#include <iostream>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/options.h"
#include "io/output.h"
#ifdef QUELM_HAVE_DESKTOP
#include <dlfcn.h>

#include <filesystem>
#endif

#ifdef QUELM_HAVE_DESKTOP
namespace {

int complain_no_module(const std::string& why) {
    std::cerr << "quelm: cannot load the window module " << QUELM_DESKTOP_MODULE << ": " << why
              << "; --headless runs without it\n";
    return 2;
}

// The window is in a module loaded only now, so that nothing of SDL is loaded by a headless
// run. It is looked for next to the program (the build folder), then where it is installed.
int run_desktop_module(const host::Options& options) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return complain_no_module("cannot find the program's own folder");
    const std::filesystem::path folder = self.parent_path();
    const std::filesystem::path candidates[] = {
        folder / QUELM_DESKTOP_MODULE,
        (folder / QUELM_MODULE_FROM_BIN / QUELM_DESKTOP_MODULE).lexically_normal()};
    std::string why = "not in " + candidates[0].parent_path().string() + " nor " +
                      candidates[1].parent_path().string();
    for (const std::filesystem::path& path : candidates) {
        if (!std::filesystem::exists(path, error)) continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = dlerror();
            break;
        }
        using RunDesktop = int (*)(const host::Options*);
        auto run = reinterpret_cast<RunDesktop>(dlsym(module, "quelm_run_desktop"));
        if (!run) {
            why = path.string() + " has no quelm_run_desktop";
            break;
        }
        return run(&options);  // the module stays loaded until the process ends
    }
    return complain_no_module(why);
}

}  // namespace
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const io::Result<host::Options> parsed = host::parse_options(args);
    if (!parsed) {
        std::cerr << "quelm: " << parsed.error() << "\n";
        return 2;
    }
    const host::Options& options = *parsed;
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
    return run_desktop_module(options);
#else
    std::cerr << "quelm: this build has no window; use --headless\n";
    return 2;
#endif
}
