/*
 * Runs a service binary on a folder that outlasts each run, so a test can end it and start it
 * again on the same data. process_ is set from start() until the run is ended by kill(), stop() or
 * a normal exit seen by wait_exit(). The caller owns the folder; nothing here removes it.
 */
#include "support/sign_service_process.h"

#include <sys/wait.h>

#include <csignal>
#include <filesystem>

#include "support/test_files.h"

namespace testing_support {

SignServiceProcess::SignServiceProcess(std::string binary, std::string folder,
                                       std::vector<std::string> args)
    : binary_(std::move(binary)), folder_(std::move(folder)), args_(std::move(args)) {
    std::filesystem::create_directories(folder_ + "/state");
    std::filesystem::create_directories(folder_ + "/wav");
}

SignServiceProcess::~SignServiceProcess() {
    if (running()) kill();
}

void SignServiceProcess::start() {
    // Port 0: the HTTP API on a free port, as many services run side by side.
    std::vector<std::string> command = {binary_, "--wav-folder", wav_folder(), "--port", "0"};
    command.insert(command.end(), args_.begin(), args_.end());
    // Each start writes a new numbered log, log.1 first, so a restart does not overwrite the
    // earlier run's output. XDG_STATE_HOME puts the state where database() looks for it.
    process_ = std::make_unique<Process>(
        command, std::map<std::string, std::string>{{"XDG_STATE_HOME", folder_ + "/state"}},
        folder_, folder_ + "/log." + std::to_string(++starts_));
}

void SignServiceProcess::kill() {
    if (!process_) return;
    process_->signal(SIGKILL);
    process_->wait(std::chrono::seconds(10));
    process_.reset();
}

// Gives -1 also when nothing was started or a signal ended the process. process_ is dropped in
// each case, so a later stop() returns -1.
int SignServiceProcess::stop() {
    if (!process_) return -1;
    process_->signal(SIGTERM);
    const auto status = process_->wait(std::chrono::seconds(10));
    process_.reset();
    if (!status || !WIFEXITED(*status)) return -1;
    return WEXITSTATUS(*status);
}

int SignServiceProcess::wait_exit(std::chrono::milliseconds timeout) {
    if (!process_) return -1;
    const auto status = process_->wait(timeout);
    // process_ is kept here, so after a timeout the service can still be stopped, killed or waited
    // for again.
    if (!status || !WIFEXITED(*status)) return -1;
    process_.reset();
    return WEXITSTATUS(*status);
}

bool SignServiceProcess::running() {
    return process_ && process_->running();
}

// Joins the logs in order of start, the running one included; one that cannot be read adds
// nothing.
std::string SignServiceProcess::log() const {
    std::string all;
    for (int start = 1; start <= starts_; ++start)
        all += read_file(folder_ + "/log." + std::to_string(start));
    return all;
}

}  // namespace testing_support
