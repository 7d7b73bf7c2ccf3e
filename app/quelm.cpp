// quelm: the QUELM editor, in a window or headless.
#include <iostream>
#include <string>
#include <vector>

#include "host/config_file.h"
#include "host/fonts/fonts_out.h"
#include "host/headless/headless_host.h"
#include "host/message/picture_file.h"
#include "host/options.h"
#include "io/output.h"
#include "io/program_arguments.h"
#include "io/windows/posix_files.h"
#ifdef QUELM_HAVE_DESKTOP
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>
#endif

#ifdef QUELM_HAVE_DESKTOP
namespace {

int complain_no_module(const std::string& why, bool play) {
    std::cerr << "quelm: cannot load the window module " << QUELM_DESKTOP_MODULE << ": " << why
              << (play ? "; --play needs it for the sound output, --headless without --play "
                         "runs without it\n"
                       : "; --headless runs without it\n");
    return 2;
}

// The window is in a module loaded only now, so that nothing of SDL is loaded by a headless
// run. It is looked for next to the program (the build folder), then where it is installed.
// `entry` is the function of it to run: the window, or a headless run that plays (--play).
int run_desktop_module(const host::Options& options, const char* entry) {
    using RunDesktop = int (*)(const host::Options*);
#ifdef _WIN32
    // Next to quelm.exe, where the zip and the installer put it.
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::wstring folder = self.substr(0, self.find_last_of(L"\\/") + 1);
    const std::wstring path = folder + io::wide_text(QUELM_DESKTOP_MODULE);
    // Its own folder first for what it loads, not the current one.
    const HMODULE module = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) return complain_no_module("not in " + io::utf8_text(folder), options.play);
    auto run = reinterpret_cast<RunDesktop>(reinterpret_cast<void*>(GetProcAddress(module, entry)));
    if (!run) return complain_no_module(io::utf8_text(path) + " has no " + entry, options.play);
    return run(&options);
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return complain_no_module("cannot find the program's own folder", options.play);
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
        auto run = reinterpret_cast<RunDesktop>(dlsym(module, entry));
        if (!run) {
            why = path.string() + " has no " + entry;
            break;
        }
        return run(&options);  // the module stays loaded until the process ends
    }
    return complain_no_module(why, options.play);
#endif
}

}  // namespace
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args = io::program_arguments(argc, argv);
    const io::Result<host::Options> parsed = host::parse_options(args);
    if (!parsed) {
        std::cerr << "quelm: " << parsed.error() << "\n";
        return 2;
    }
    host::Options options = *parsed;
    // The settings file counts for the window, --play and --check-level; options win over it.
    if (!options.help && !options.version && !options.list_devices &&
        (!options.headless || options.play)) {
        const io::Result<host::Options> set =
            host::apply_config_file(options, host::config_file_path());
        if (!set) {
            std::cerr << "quelm: " << set.error() << "\n";
            return 2;
        }
        options = *set;
    }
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
    if (options.export_font || options.font_sheet_path) return host::write_fonts_out(options);
    if (!options.headless && options.load_path && !host::is_png_file(*options.load_path)) {
        std::cerr << "quelm: --load needs --headless for a message file (the window takes the "
                     "FILE itself); in the window --load takes a PNG picture\n";
        return 2;
    }
#ifdef QUELM_HAVE_DESKTOP
    if (options.list_devices) return run_desktop_module(options, "quelm_list_devices");
    if (options.check_level_source) return run_desktop_module(options, "quelm_check_level");
    if (options.headless && options.play)
        return run_desktop_module(options, "quelm_run_headless_play");
    if (options.headless) return host::run_headless(options);
#ifdef _WIN32
    // Started from Explorer or the Start menu, the window came with a console of its own, which
    // only this process holds: let it go, so that the editor is a window alone. Started from a
    // console, it stays attached to it, and closing that console ends it as SIGTERM would.
    DWORD holders[2];
    if (GetConsoleProcessList(holders, 2) == 1) FreeConsole();
#endif
    return run_desktop_module(options, "quelm_run_desktop");
#else
    if (options.list_devices || options.check_level_source) {
        std::cerr << "quelm: this build has no sound output; --list-devices and --check-level "
                     "need one\n";
        return 2;
    }
    if (options.headless && options.play) {
        std::cerr << "quelm: this build has no sound output; --play needs one (--wav records)\n";
        return 2;
    }
    if (options.headless) return host::run_headless(options);
    std::cerr << "quelm: this build has no window; use --headless\n";
    return 2;
#endif
}
