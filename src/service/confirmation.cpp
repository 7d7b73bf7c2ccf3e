/*
 * Runs the receiver as a child process during a play and turns its line-by-line JSON report into
 * one JSON object. start() forks it with its output going to a file in memory; finish() waits for
 * it to end, by signal if need be, and then reads that file. The object owns the process and the
 * file, and the destructor clears up whatever finish() did not.
 */
#include "service/confirmation.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace service {
namespace {

// After the last sample, how long the receiver may take to hear the end itself.
constexpr auto kEndsItselfWithin = std::chrono::seconds(3);
// The time after SIGINT for writing the report, before SIGKILL ends the receiver without one.
constexpr auto kEndsOnSignalWithin = std::chrono::seconds(3);

// Polls every 20 ms and looks at the process before the clock, so it is checked at least once.
// True means that it has been reaped, and its pid must not be used again.
bool ended(pid_t pid, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

std::string receiver_program() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, static_cast<std::size_t>(n));
        // Keeps the path up to and including the last slash: /usr/bin/quelmd gives
        // /usr/bin/quelm-decode. The bare name returned below has no slash, which makes execlp
        // search the PATH.
        path = path.substr(0, path.rfind('/') + 1) + "quelm-decode";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "quelm-decode";
}

Confirmation::~Confirmation() {
    // The test matters: kill with -1 would signal every process the user may signal. The wait
    // leaves no zombie behind.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (output_fd_ >= 0) close(output_fd_);
}

bool Confirmation::start(std::string& error) {
    // A file rather than a pipe, so the receiver cannot block on a full buffer while nobody reads
    // during the play.
    output_fd_ = memfd_create("quelmd-confirmation", MFD_CLOEXEC);
    if (output_fd_ < 0) {
        error = "--confirm: no file for the receiver's report";
        return false;
    }
    pid_ = fork();
    if (pid_ < 0) {
        error = "--confirm: cannot start the receiver";
        return false;
    }
    if (pid_ == 0) {
        // The copy made by dup2 does not carry the close-on-exec flag, so descriptor 1 stays open
        // in the receiver.
        dup2(output_fd_, 1);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 2);
        }
        execlp(receiver_.c_str(), receiver_.c_str(), "--listen", "--json", "--device",
               source_.c_str(), static_cast<char*>(nullptr));
        // Reached when exec failed. _exit skips the exit handlers and stream buffers copied from
        // the parent; finish() then finds no report.
        _exit(127);
    }
    return true;
}

nlohmann::json Confirmation::finish() {
    using nlohmann::json;
    if (pid_ <= 0) return {{"error", "the receiver did not run"}};
    if (!ended(pid_, std::chrono::duration_cast<std::chrono::milliseconds>(kEndsItselfWithin))) {
        kill(pid_, SIGINT);  // as Ctrl+C: it reports what it heard
        if (!ended(pid_,
                   std::chrono::duration_cast<std::chrono::milliseconds>(kEndsOnSignalWithin))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Already reaped, so the destructor must not signal this pid.
    pid_ = -1;
    std::string text;
    char buffer[65536];
    // The descriptor shares its offset with the receiver's output, which left it at the end of
    // what was written.
    lseek(output_fd_, 0, SEEK_SET);
    for (ssize_t n; (n = read(output_fd_, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    json blocks = json::array();
    json summary;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A line that is not a JSON object, such as one cut short by SIGKILL, is skipped.
        json j = json::parse(line, nullptr, false);
        if (!j.is_object()) continue;
        if (j.value("type", "") == "block") {
            blocks.push_back({{"index", j["index"]},
                              {"status", j["status"]},
                              {"checksum_ok", j["checksum_ok"]},
                              {"signal", j["signal"]}});
        } else if (j.value("type", "") == "summary") {
            summary = j;
        }
    }
    // Blocks heard before the receiver was cut off are still handed back beside the error.
    if (summary.is_null()) return {{"error", "the receiver gave no report"}, {"blocks", blocks}};
    return {{"verdict", summary["verdict"]}, {"complete", summary["complete"]},
            {"missing", summary["missing"]}, {"why", summary["why"]},
            {"signal", summary["signal"]},   {"heard", summary["heard"]},
            {"text", summary["text"]},       {"blocks", blocks}};
}

}  // namespace service
