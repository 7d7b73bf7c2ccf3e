/*
 * Gives tests scratch folders, whole-file reads and several ways to run programs. run_command()
 * sends output through files in a TempDir and returns it after the end, run_measured() discards it
 * and reports memory, and PipedProgram exchanges data with a program while it runs. Exit statuses
 * share one rule: -1 stands for anything but a normal exit.
 */
#include "support/test_files.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quelm-decode-XXXXXX").string();
    // mkdtemp writes the final name into the string itself. Without a folder no test could go on,
    // hence the abort.
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Stepping by one character finds overlaps: "aa" occurs three times in "aaaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

CommandResult run_command(const std::string& command_line) {
    TempDir dir;
    const std::string out = dir.path("out"), err = dir.path("err");
    // The redirections come at the end, so in a line such as "a | b" they apply to b.
    const int raw = std::system((command_line + " >" + quoted(out) + " 2>" + quoted(err)).c_str());
    CommandResult result;
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
}

bool have_sox() {
    // Static, so sox is tried once per test binary and the answer kept.
    static const bool found = run_command("sox --version").status == 0;
    return found;
}

MeasuredRun run_measured(const std::string& command_line) {
    MeasuredRun result;
    const pid_t pid = fork();
    if (pid == 0) {
        // The braces make the redirection cover the whole line, even with several commands in it.
        execl("/bin/sh", "sh", "-c", ("{ " + command_line + "; } >/dev/null 2>&1").c_str(),
              nullptr);
        // _exit skips the exit handlers and buffered output copied from the test process; 127 is
        // the shell's status for a command that could not be run.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reports usage for this child and the descendants it waited for, not for the test's
    // other children.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.max_rss_kib = usage.ru_maxrss;
    }
    return result;
}

PipedProgram::PipedProgram(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // The child must not keep the spare ends: holding the write end of its own input, it would
        // never see end of file there.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // execv does not search the PATH, so the first argument must be a path to the program.
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    // With this end left open here, reading the output would never reach end of file.
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    // The setting holds for the whole test process; write() then fails with EPIPE and returns
    // false.
    signal(SIGPIPE, SIG_IGN);  // a program that ends early must not end the test
}

PipedProgram::~PipedProgram() {
    close_input();
    if (out_ >= 0) close(out_);
    // finish() and end_by() set pid_ to -1 once the child is reaped, so no signal goes to an id
    // that may have been reused.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool PipedProgram::write(const void* bytes, size_t size) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // A pipe may take only part of the data, so the loop continues from where the last write
        // stopped.
        const ssize_t n = ::write(in_, at, size);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void PipedProgram::close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

// False means a timeout, the end of the output or an error alike. At most 4096 bytes are added per
// call.
bool PipedProgram::read_some(int timeout_ms) {
    struct pollfd wanted {
        out_, POLLIN, 0
    };
    if (poll(&wanted, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
}

// Time is counted as 50 ms a round even when data comes sooner, so a timeout of 1000 allows at
// most 20 reads.
bool PipedProgram::wait_for_output(const std::string& text, int timeout_ms) {
    constexpr int kSliceMs = 50;
    for (int waited = 0; output_.find(text) == std::string::npos; waited += kSliceMs) {
        if (waited >= timeout_ms) return false;
        read_some(kSliceMs);
    }
    return true;
}

int PipedProgram::finish() {
    close_input();
    // The output is drained before waiting, because a program blocked on a full pipe would never
    // exit. A silence of 60 seconds also ends the loop.
    while (read_some(60000)) {
    }
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PipedProgram::end_by(int signal) {
    kill(pid_, signal);
    while (read_some(20000)) {
    }
    // A program that does not end within a while is ended, and counts as not ending by itself.
    int status = 0;
    pid_t ended = 0;
    // WNOHANG returns 0 while the child still runs, so it is asked every 10 ms for about 20
    // seconds.
    for (int waited_ms = 0; (ended = waitpid(pid_, &status, WNOHANG)) == 0; waited_ms += 10) {
        if (waited_ms >= 20000) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        usleep(10'000);
    }
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
