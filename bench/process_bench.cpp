// A whole headless run as a script makes it: the quelm process started, F8 sent with a blank
// message, the PNG and the WAV written, the process ended. Outputs go to a memory-backed folder
// where there is one, so that the figure is the program's and not the disk's.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// The peak resident memory of the running process `pid` as its status says it (VmHWM, its own
// memory since it started the program); 0 once it has ended.
long high_water_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    return 0;
}

// A headless session of N transfers recorded to a WAV: the process's peak resident memory
// (counter peak_rss_kib), which stays that of one transfer however long the session is. The
// figure is read from the process while it runs: the rusage of a spawned child also counts the
// memory of this process, which it shares until it starts the program.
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
    std::vector<std::string> args = {QUELM_BINARY, "--headless",
                                     "--keys",     (folder / "session.keys").string(),
                                     "--wav",      (folder / "session.wav").string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The highest of a few runs: a short run may end between two readings of its peak.
    constexpr int kRuns = 5;
    long peak_kib = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            pid_t pid = 0;
            int status = 0;
            if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
                state.SkipWithError("the quelm process did not start");
                return;
            }
            // Polled until the process has ended (WNOWAIT leaves it to waitpid), the last
            // reading a fraction of a millisecond before its end.
            siginfo_t info{};
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == 0) {
                peak_kib = std::max(peak_kib, high_water_kib(pid));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("the quelm process failed");
                return;
            }
        }
    }
    state.counters["peak_rss_kib"] = static_cast<double>(peak_kib);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HeadlessWavSessionPeakRss)
    ->Arg(1)
    ->Arg(300)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
