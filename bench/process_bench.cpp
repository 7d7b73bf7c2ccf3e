// A whole headless run as a script makes it: the quelm process started, F8 sent with a blank
// message, the PNG and the WAV written, the process ended. Outputs go to a memory-backed folder
// where there is one, so that the figure is the program's and not the disk's.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
