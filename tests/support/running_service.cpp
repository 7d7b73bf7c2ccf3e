/*
 * Starts quelmd on files in one scratch folder, learns its address from what it prints and sends
 * it requests with curl. start() must succeed before curl() is used, since it alone fills url_.
 * The scratch folder lives as long as the object, so a start() after kill_hard() or stop() finds
 * the earlier state.
 */
#include "support/running_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace testing_support {

RunningService::RunningService(std::vector<std::string> extra, std::vector<std::string> prefix,
                               int port)
    : extra_(std::move(extra)), prefix_(std::move(prefix)), port_(port) {
    mkdir(wav_dir().c_str(), 0755);
}

bool RunningService::start() {
    // The prefix comes first, so it is the program executed and quelmd is its argument; the extra
    // options come last.
    std::vector<std::string> args = prefix_;
    for (const std::string& a :
         {std::string(QUELMD_BINARY), std::string("--state-dir"), state_dir(),
          std::string("--wav-folder"), wav_dir(), std::string("--port"), std::to_string(port_)})
        args.push_back(a);
    args.insert(args.end(), extra_.begin(), extra_.end());
    std::remove(dir_.path("out.txt").c_str());  // not to read the last run's words
    // End an earlier process before calling start() again: the new one is started before this
    // assignment destroys the old.
    process_ = std::make_unique<Process>(args, env_, "", dir_.path("out.txt"));
    const std::string marker = "listening on ";
    url_.clear();
    eventually(
        [&] {
            const std::string out = output();
            const auto at = out.find(marker);
            const auto end = out.find('\n', at);
            // The newline is required so that a half-written address is not taken. If the process
            // has ended without the line, polling stops with url_ empty and start() returns false.
            if (at == std::string::npos || end == std::string::npos) return !process_->running();
            url_ = out.substr(at + marker.size(), end - at - marker.size());
            // Paths passed to curl() begin with a slash, so a trailing one here would double it.
            if (!url_.empty() && url_.back() == '/') url_.pop_back();
            return true;
        },
        std::chrono::seconds(10));
    return !url_.empty();
}

void RunningService::kill_hard() {
    if (process_) {
        process_->signal(SIGKILL);
        process_->wait(std::chrono::seconds(10));
    }
}

// The value is the undecoded wait status from Process::wait(), to be read with WIFEXITED and
// WEXITSTATUS; an exit with 1 is 256 on Linux.
std::optional<int> RunningService::stop() {
    if (!process_) return std::nullopt;
    process_->signal(SIGTERM);
    return process_->wait(std::chrono::seconds(10));
}

// The prefix runs curl in the same surroundings as the service, such as its network namespace.
// `arguments` goes to the shell unquoted so that it can hold several options, while the URL is
// quoted.
CommandResult RunningService::curl(const std::string& arguments, const std::string& path) const {
    std::string prefix;
    for (const std::string& p : prefix_) prefix += quoted(p) + " ";
    return run_command(prefix + "curl -sS --max-time 20 " + arguments + " " + quoted(url_ + path));
}

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. If
    // either fails the result is 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

}  // namespace testing_support
