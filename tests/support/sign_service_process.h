// A sign service (quelmd) run as a process for a test, with a state folder (its database) and a
// WAV folder of its own: started, killed (SIGKILL, as a crash) or stopped (SIGTERM), and started
// again on the same folders.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace testing_support {

class SignServiceProcess {
  public:
    // `folder` holds the service's state/, wav/ and its log; `args` come after --wav-folder.
    SignServiceProcess(std::string binary, std::string folder, std::vector<std::string> args);
    ~SignServiceProcess();
    SignServiceProcess(const SignServiceProcess&) = delete;
    SignServiceProcess& operator=(const SignServiceProcess&) = delete;

    void start();
    void kill();  // SIGKILL, then reaped
    // SIGTERM; its exit status (-1 when it had to be killed).
    int stop();
    bool running();
    // Waits for it to end by itself: its exit status, -1 when it did not exit within `timeout`.
    int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    std::string wav_folder() const { return folder_ + "/wav"; }
    std::string database() const { return folder_ + "/state/quelm/sign.db"; }
    // Everything it wrote to its standard error, over every start.
    std::string log() const;

  private:
    std::string binary_;
    std::string folder_;
    std::vector<std::string> args_;
    int starts_ = 0;
    std::unique_ptr<Process> process_;
};

}  // namespace testing_support
