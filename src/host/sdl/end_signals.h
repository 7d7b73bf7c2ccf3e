// SIGINT, SIGTERM and SIGHUP end the program at once. SDL turns them into an SDL_QUIT event; this
// remembers which signal came, so that after cleaning up the process ends by that signal, and
// ends a native dialog that is open (SDL runs it in a child process and waits for it).
#pragma once

namespace host::sdl {

// Call after SDL_Init, which installs SDL's own handlers; ours runs first and then SDL's.
void watch_end_signals();
// The signal that asked the program to end, or 0.
int end_signal();
// A native dialog runs its own loop from now until `false`.
void set_in_native_dialog(bool in_dialog);
// Ends the process by `signal`, as if it had not been caught.
[[noreturn]] void end_by_signal(int signal);

}  // namespace host::sdl
