// quelmd started as a process for a test, on a free port, with its state and a WAV folder in a
// scratch folder; it can be killed and started again on the same state.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_files.h"

namespace testing_support {

class RunningService {
  public:
    // `extra`: more options for quelmd. `prefix`: a command that runs it (ip netns exec ...).
    // `port`: 0 for a free one at each start.
    explicit RunningService(std::vector<std::string> extra = {},
                            std::vector<std::string> prefix = {}, int port = 0);

    // What it finds in its environment beyond the test's own (a sound server's).
    void set_environment(std::map<std::string, std::string> env) { env_ = std::move(env); }
    // Starts it; false when it did not say where it listens within a few seconds (the output
    // says why).
    bool start();
    void kill_hard();  // SIGKILL
    // SIGTERM, and its exit status once it ended.
    std::optional<int> stop();

    const std::string& url() const { return url_; }
    std::string output() const { return read_file(dir_.path("out.txt")); }
    std::string state_dir() const { return dir_.path("state"); }
    std::string wav_dir() const { return dir_.path("wav"); }
    std::string path(const std::string& name) const { return dir_.path(name); }
    // curl with `arguments` against the service; `path` is appended to its URL.
    CommandResult curl(const std::string& arguments, const std::string& path) const;

  private:
    TempDir dir_;
    std::vector<std::string> extra_, prefix_;
    int port_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<Process> process_;
    std::string url_;
};

// A TCP port on 127.0.0.1 that is free now.
int free_port();

}  // namespace testing_support
