/*
 * Records SIGINT and SIGTERM for the event loop, then passes them to the handlers that were
 * installed before.
 */
#include "host/desktop/end_signals.h"

#include <unistd.h>

#include <csignal>

namespace host::desktop {
namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_in_dialog = 0;
struct sigaction g_sdl_int {
}, g_sdl_term{};

void on_end_signal(int signal) {
    g_signal = signal;
    if (g_in_dialog) _exit(128 + signal);  // the dialog's loop would not notice for a long time
    // Only these two signals are chained, so anything but SIGINT is SIGTERM.
    const struct sigaction& sdl = signal == SIGINT ? g_sdl_int : g_sdl_term;
    if (sdl.sa_handler == SIG_DFL || sdl.sa_handler == SIG_IGN || sdl.sa_handler == nullptr)
        _exit(128 + signal);  // no SDL handler to wake the event loop
    sdl.sa_handler(signal);
}

void chain(int signal, struct sigaction& previous) {
    struct sigaction ours {};
    ours.sa_handler = on_end_signal;
    sigemptyset(&ours.sa_mask);
    sigaction(signal, &ours, &previous);
}

}  // namespace

// Call once, after SDL has installed its handlers: a second call would save on_end_signal as its
// own predecessor and recurse.
void watch_end_signals() {
    chain(SIGINT, g_sdl_int);
    chain(SIGTERM, g_sdl_term);
}

int end_signal() {
    return g_signal;
}

void set_in_native_dialog(bool in_dialog) {
    g_in_dialog = in_dialog ? 1 : 0;
}

// Restoring the default action lets the parent see a death by signal; _exit, with 130 for SIGINT,
// covers raise() returning.
void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    _exit(128 + signal);
}

}  // namespace host::desktop
