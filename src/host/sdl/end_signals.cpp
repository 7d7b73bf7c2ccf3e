#include "host/sdl/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace host::sdl {
namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_in_dialog = 0;
struct sigaction g_sdl_int {};
struct sigaction g_sdl_term {};
pid_t g_main_pid = 0;
char g_children_path[64] = {};  // /proc/self/task/PID/children: the main thread's children

// SDL shows a native dialog in a child process and waits for it. Passes the signal on, so the
// dialog ends, SDL's wait returns and the program ends as usual. Only async-signal-safe calls.
void forward_to_children(int signal) {
    const int fd = open(g_children_path, O_RDONLY);
    if (fd < 0) return;
    char text[256];
    const ssize_t length = read(fd, text, sizeof text);
    close(fd);
    pid_t pid = 0;
    for (ssize_t i = 0; i <= length; ++i) {
        if (i < length && text[i] >= '0' && text[i] <= '9') {
            pid = pid * 10 + (text[i] - '0');
            continue;
        }
        if (pid > 0) kill(pid, signal);
        pid = 0;
    }
}

void on_end_signal(int signal) {
    g_signal = signal;
    if (getpid() != g_main_pid) _exit(128 + signal);  // the dialog's own process
    if (g_in_dialog) forward_to_children(signal);
    // SDL turns SIGINT and SIGTERM into its quit event; a hang-up ends the program the same way.
    const int asked = signal == SIGINT ? SIGINT : SIGTERM;
    const struct sigaction& sdl = asked == SIGINT ? g_sdl_int : g_sdl_term;
    if (sdl.sa_handler == SIG_DFL || sdl.sa_handler == SIG_IGN || sdl.sa_handler == nullptr)
        _exit(128 + signal);  // no SDL handler to wake the event loop
    sdl.sa_handler(asked);
}

void chain(int signal, struct sigaction& previous) {
    struct sigaction ours {};
    ours.sa_handler = on_end_signal;
    sigemptyset(&ours.sa_mask);
    sigaction(signal, &ours, &previous);
}

}  // namespace

void watch_end_signals() {
    g_main_pid = getpid();
    std::snprintf(g_children_path, sizeof g_children_path, "/proc/self/task/%d/children",
                  static_cast<int>(g_main_pid));
    chain(SIGINT, g_sdl_int);
    chain(SIGTERM, g_sdl_term);
    struct sigaction hangup {};
    sigaction(SIGHUP, nullptr, &hangup);
    if (hangup.sa_handler != SIG_IGN) chain(SIGHUP, hangup);  // nohup: hang-ups stay ignored
}

int end_signal() {
    return g_signal;
}

void set_in_native_dialog(bool in_dialog) {
    g_in_dialog = in_dialog ? 1 : 0;
}

void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    _exit(128 + signal);
}

}  // namespace host::sdl
