// A whole headless run as a script makes it: the quelm process started, F8 sent with a blank
// message, the PNG and the WAV written, the process ended. Outputs go to a memory-backed folder
// where there is one, so that the figure is the program's and not the disk's.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path scratch_folder() {
    const std::filesystem::path shm = "/dev/shm";
    std::string pattern =
        ((std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
         "quelm-bench-XXXXXX")
            .string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

void BM_HeadlessProcessWithPngAndWav(benchmark::State& state) {
    const std::filesystem::path folder = scratch_folder();
    if (folder.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::ofstream(folder / "f8.keys") << "F8\n";
    std::vector<std::string> args = {QUELM_BINARY,   "--headless",
                                     "--keys",       (folder / "f8.keys").string(),
                                     "--screenshot", (folder / "out.png").string(),
                                     "--wav",        (folder / "out.wav").string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the quelm process failed");
            break;
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HeadlessProcessWithPngAndWav)->Unit(benchmark::kMillisecond)->UseRealTime();

// A headless session of N transfers recorded to a WAV: the process's peak resident memory
// (counter peak_rss_kib), which stays that of one transfer however long the session is.
void BM_HeadlessWavSessionPeakRss(benchmark::State& state) {
    const std::filesystem::path folder = scratch_folder();
    if (folder.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    {
        std::ofstream keys(folder / "session.keys");
        keys << "F1 \"a\"\n";
        for (long i = 0; i < state.range(0); ++i) keys << "F8\n";
    }
    std::vector<std::string> args = {QUELM_BINARY, "--headless", "--keys",
                                     (folder / "session.keys").string(), "--wav",
                                     (folder / "session.wav").string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    long peak_kib = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        struct rusage usage {};
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the quelm process failed");
            break;
        }
        peak_kib = std::max(peak_kib, usage.ru_maxrss);
    }
    state.counters["peak_rss_kib"] = static_cast<double>(peak_kib);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HeadlessWavSessionPeakRss)->Arg(1)->Arg(300)->Iterations(1)->Unit(
    benchmark::kMillisecond)->UseRealTime();

}  // namespace
