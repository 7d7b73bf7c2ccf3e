// The end signals of the window for Windows: the console's control events. Ctrl+C and
// Ctrl+Break stand for SIGINT; the console closed, logging off and shutting down for SIGTERM
// (Windows has no hang-up). Each ends the program as SIGINT and SIGTERM do on Linux: the event
// loop gets SDL's quit event, the recovery copy and any --wav recording are written, and the
// process ends at once. The event's own thread waits meanwhile, so that a closed console does
// not end the process before.
#include "host/sdl/end_signals.h"

#include <SDL.h>
#include <windows.h>

#include <atomic>
#include <csignal>

#include "io/output.h"

namespace host::sdl {
namespace {

std::atomic<int> g_signal{0};

void on_end_event(int signal) {
    if (g_signal.exchange(signal) != 0) {
        // A second event while the first is being handled: end now.
        io::remove_temporary_files_now();
        ExitProcess(signal == SIGINT ? STATUS_CONTROL_C_EXIT : 128 + signal);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

}  // namespace

void watch_end_signals() {
    io::handle_end_signals(on_end_event);
}

int end_signal() {
    return g_signal.load();
}

void set_in_native_dialog(bool) {
    // Windows runs a message box in this process, on this thread: SDL's quit event waits for it.
}

void end_by_signal(int signal) {
    io::remove_temporary_files_now();
    ExitProcess(signal == SIGINT ? STATUS_CONTROL_C_EXIT : 128 + signal);
}

}  // namespace host::sdl
