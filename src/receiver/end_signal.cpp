/*
 * Keeps the first end signal in a flag, by which the handler tells a second signal from the first
 * and tell_end_signal later names the one that ended the reading.
 */
#include "receiver/end_signal.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <csignal>
#include <cstring>
#include <string>

#include "audio_in/audio_file.h"
#include "io/output.h"
#include "receiver/say.h"

namespace receiver {

namespace {
volatile std::sig_atomic_t g_end_signal = 0;
}  // namespace

void end_reading(int signal) {
    if (g_end_signal != 0) {
        io::remove_temporary_files_now();
#ifdef _WIN32
        ExitProcess(signal == SIGINT ? STATUS_CONTROL_C_EXIT : 128 + signal);
#else
        // With the default action back in place, raise makes the process die of the signal itself,
        // which its parent can see. A signal is normally blocked while its handler runs, so this
        // takes effect on return.
        struct sigaction by_default {};
        by_default.sa_handler = SIG_DFL;
        sigemptyset(&by_default.sa_mask);
        sigaction(signal, &by_default, nullptr);
        raise(signal);
        return;
#endif
    }
    g_end_signal = signal;
    audio_in::stop_reading();
}

void tell_end_signal(bool saving) {
    if (g_end_signal == 0) return;
#ifdef _WIN32
    const char* name = g_end_signal == SIGINT ? "INT" : "TERM";  // Ctrl+C, or the console closed
#else
    const char* name = sigabbrev_np(g_end_signal);
#endif
    say(std::string("ended by SIG") + (name ? name : "?") + ": what was received is shown" +
        (saving ? " and saved" : ""));
}

}  // namespace receiver
