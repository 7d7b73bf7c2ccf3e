// What the window tests need of X: a private Xvfb server on a free display, and a small Xlib
// client (loaded at run time, so the tests link no X library) to find windows by name, read
// their pixels and ask them to close as a window manager would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace desktop_test {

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

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

class XDisplay {
  public:
    // Starts Xvfb with a screen of `width` x `height`; ok() tells whether it came up.
    XDisplay(int width = 1024, int height = 768);
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay();

    bool ok() const { return display_ != nullptr; }
    const std::string& name() const { return name_; }

    // The top-level windows whose title is exactly `title`.
    std::vector<unsigned long> windows_titled(const std::string& title);
    std::string title_of(unsigned long window);
    std::optional<std::pair<int, int>> size_of(unsigned long window);
    std::optional<Image> capture(unsigned long window);
    // WM_DELETE_WINDOW, as a window manager sends it when the user closes a window.
    void close(unsigned long window);

  private:
    std::optional<Process> server_;
    std::string name_;
    void* display_ = nullptr;
};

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

}  // namespace desktop_test
