/*
 * Runs programs for the Windows tests and hands back how each ended and what it wrote. run finds
 * an .exe in the Windows build and passes it to run_path, which puts wine in front and adds the
 * prefix's environment. That path, run_linux, query and the two wineserver calls meet in
 * run_command, the one place that starts a process and collects its output through temporary
 * files. A Wine object holds just its prefix folder, so the state the calls share lives on disk
 * and in the prefix's wineserver.
 */
#include "windows/wine.h"

#include <sys/wait.h>

#include <atomic>
#include <fstream>

#include "support/process.h"
#include "support/test_files.h"

namespace windows_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Wine::Wine(Prefix prefix)
    : prefix_(std::string(QUELM_WINE_PREFIX) + (prefix == Prefix::kWindows ? "-windows" : "")) {}

std::string Wine::missing() {
    for (const char* program : {"wine", "wineserver"})
        if (!testing_support::have_program(program))
            return std::string("needs ") + program + " (scripts/setup --windows installs it)";
    // Both prefixes are checked, since a test may construct Wine with either one.
    if (!fs::exists(build_folder() / "quelm.exe") || !fs::exists(QUELM_WINE_PREFIX) ||
        !fs::exists(std::string(QUELM_WINE_PREFIX) + "-windows"))
        return "the Windows build or its Wine prefix is missing: the ctest fixture "
               "Windows.Prepare makes them (scripts/windows), skipped where mingw-w64, NSIS or "
               "Wine is missing";
    return "";
}

fs::path Wine::build_folder() {
    return QUELM_WINDOWS_BUILD_DIR;
}

std::string Wine::windows_path(const fs::path& path) {
    // Made absolute first, because drive Z: starts at the root: /tmp/a.txt becomes Z:\tmp\a.txt.
    std::string text = "Z:" + fs::absolute(path).string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

std::map<std::string, std::string> Wine::environment(
    const std::map<std::string, std::string>& extra) const {
    std::map<std::string, std::string> env = {{"WINEPREFIX", prefix_.string()},
                                              {"WINEDEBUG", "-all"},
                                              {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                                              {"DISPLAY", ""}};
    // Laid over the defaults last, so a DISPLAY in `extra` replaces the empty one.
    for (const auto& [name, value] : extra) env[name] = value;
    return env;
}

fs::path Wine::drive_c() const {
    return prefix_ / "drive_c";
}

Ran Wine::run_command(const std::vector<std::string>& args, const fs::path& folder,
                      const std::string& input,
                      const std::map<std::string, std::string>& env) const {
    static std::atomic<int> count{0};
    // The process id keeps test processes sharing a folder apart, and the atomic counter keeps
    // calls within one process apart.
    const std::string stem =
        (folder / (".run-" + std::to_string(getpid()) + "-" + std::to_string(count++))).string();
    // The temporary stream is closed at the end of this statement, so the input is on disk before
    // the shell opens it.
    std::ofstream(stem + ".in", std::ios::binary) << input;
    // sh takes the first word after the script as $0 and the rest as $@, so the arguments reach
    // the program without being split or expanded. exec puts the program in the shell's place,
    // which makes the exit status its own.
    std::vector<std::string> command = {
        "sh", "-c",
        "exec \"$0\" \"$@\" <\"$QUELM_RUN.in\" >\"$QUELM_RUN.out\" 2>\"$QUELM_RUN.err\""};
    command.insert(command.end(), args.begin(), args.end());
    std::map<std::string, std::string> all = env;
    all["QUELM_RUN"] = stem;
    Ran ran;
    {
        testing_support::Process process(command, all, folder.string(), stem + ".log");
        const std::optional<int> status = process.wait(120s);
        // A program ended by a signal keeps status -1 too, as one that ran out of time does.
        if (status && WIFEXITED(*status)) ran.status = WEXITSTATUS(*status);
    }
    ran.out = testing_support::read_file(stem + ".out");
    ran.err = testing_support::read_file(stem + ".err");
    for (const char* end : {".in", ".out", ".err", ".log"}) fs::remove(stem + end);
    return ran;
}

Ran Wine::run_path(const fs::path& exe, const std::vector<std::string>& args,
                   const fs::path& folder, const std::string& input,
                   const std::map<std::string, std::string>& extra) const {
    std::vector<std::string> command = {"wine", exe.string()};
    command.insert(command.end(), args.begin(), args.end());
    return run_command(command, folder, input, environment(extra));
}

Ran Wine::run(const std::string& program, const std::vector<std::string>& args,
              const fs::path& folder, const std::string& input) const {
    return run_path(build_folder() / (program + ".exe"), args, folder, input);
}

Ran Wine::run_linux(const std::string& program, const std::vector<std::string>& args,
                    const fs::path& folder, const std::string& input) const {
    // Any name other than quelm selects the decoder.
    std::vector<std::string> command = {program == "quelm" ? QUELM_BINARY : QUELM_DECODE_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return run_command(command, folder, input);
}

std::string Wine::query(const std::string& key) const {
    const Ran ran =
        run_command({"wine", "reg", "query", key}, fs::temp_directory_path(), "", environment());
    return ran.status == 0 ? ran.out : "";
}

void Wine::wait_for_server() const {
    run_command({"wineserver", "-w"}, fs::temp_directory_path(), "", environment());
}

void Wine::end_programs() const {
    run_command({"wineserver", "-k"}, fs::temp_directory_path(), "", environment());
    wait_for_server();
}

}  // namespace windows_test
