/*
 * Starts child processes with fork and exec and tracks them until they have been reaped. Process
 * keeps the pid and, once the child has ended, its wait status; wait and the destructor both learn
 * of the end through running(). run builds on Process for commands whose output is wanted as a
 * string.
 */
#include "support/process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

// Returns the child's pid, or -1 when fork fails; the child itself never returns. It exits with
// 126 when its setup fails and 127 when the program cannot be started.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& folder, const std::string& output_path) {
    const pid_t pid = fork();
    if (pid != 0) {
        // Parent and child both set the group, so it exists whichever of them runs first and a
        // kill of the group finds it.
        if (pid > 0) setpgid(pid, pid);
        return pid;
    }
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing outlives a test that crashed
    for (const auto& [name, value] : env) {
        // An empty value removes the variable; those not named in `env` are inherited.
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // The folder changes before the output is opened, so a relative output path is taken from the
    // new folder.
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

bool have_program(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

Process::Process(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& folder,
                 const std::string& output_path)
    : pid_(spawn(args, env, folder, output_path)) {}

Process::~Process() {
    if (pid_ > 0 && running()) {
        // The negative pid addresses the whole group; the wait then reaps the child so that no
        // zombie remains.
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Empty on a timeout, and at once when the child was never started.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    eventually([this] { return !running(); }, timeout);
    return status_;
}

bool Process::running() {
    if (status_ || pid_ <= 0) return false;
    int status = 0;
    // A child can be reaped only once, so its status is kept here for later calls.
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return !status_;
}

void Process::signal(int number) {
    kill(pid_, number);
}

// The text holds standard error too, since both go to the same file. A timeout, a signal or a
// nonzero exit code gives nullopt.
std::optional<std::string> run(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env,
                               std::chrono::milliseconds timeout) {
    char path[] = "/tmp/quelm-desktop-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::nullopt;
    close(fd);
    std::optional<int> status;
    {
        // The scope ends the process before the file is read, killing a child that ran out of
        // time.
        Process process(args, env, "", path);
        status = process.wait(timeout);
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(path);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return text.str();
}

}  // namespace testing_support
