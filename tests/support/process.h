// Child processes for tests: started in a process group of their own with output to a file,
// run to their end with a time limit, and killed with their group if a test leaves them behind.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Whether `program` is on the PATH.
bool have_program(const std::string& program);

// A child process in a process group of its own, with output to a file; killed with its group
// at destruction if still running.
class Process {
  public:
    Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& folder, const std::string& output_path);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t pid() const { return pid_; }
    // The wait status once the process ended within `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();
    void signal(int number);

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end (at most `timeout`); its standard output, or nullopt when it failed.
std::optional<std::string> run(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Polls `condition` every few milliseconds until it holds or `timeout` passes.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        struct timespec pause {
            0, 20'000'000
        };
        nanosleep(&pause, nullptr);
    }
}

}  // namespace testing_support
