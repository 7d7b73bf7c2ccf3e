/*
 * Gathers the whole listing in one string while SDL's audio is up, outputs before inputs, then
 * shuts SDL down and writes the text in one call; failures go to standard error with status 1.
 */
#include "host/sdl/device_list.h"

#include <SDL.h>

#include <iostream>
#include <string>
#include <vector>

#include "audio_in/capture.h"
#include "host/sdl/output_device.h"
#include "io/output.h"
#include "io/quiet_stderr.h"
#include "io/words.h"

namespace host::sdl {

int list_devices() {
    // SDL's own handlers would turn SIGINT and SIGTERM into a quit event, and no event loop runs
    // here to read it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    int init = 0;
    {
        const io::QuietStderr quiet;
        init = SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    if (init != 0) {
        std::cerr << "quelm: --list-devices: no audio system: " << SDL_GetError() << "\n";
        return 1;
    }
    std::string text;
    const auto line = [&](const char* kind, const std::string& name, const std::string& description,
                          const char* note) {
        text += std::string(kind) + "\t" + io::escaped_text(name);
        // An empty description drops its tab too, giving two columns instead of three; the note
        // extends whichever column is last.
        if (!description.empty()) text += "\t" + io::escaped_text(description);
        text += note;
        text += "\n";
    };
    for (const OutputDevice& device : output_devices())
        line("output", device.name, device.description, "");
    const io::Result<std::vector<audio_in::InputDevice>> inputs = audio_in::capture_devices();
    // A failed input query counts as no inputs, so the outputs already found are still listed.
    for (const audio_in::InputDevice& device :
         inputs ? *inputs : std::vector<audio_in::InputDevice>{})
        line("input", device.name, device.description,
             device.monitor ? " (what this output plays)" : "");
    SDL_Quit();
    if (text.empty()) {
        std::cerr << "quelm: --list-devices: no sound output or input found (start a sound "
                     "server, PulseAudio or PipeWire, or connect a device)\n";
        return 1;
    }
    io::handle_signals_for_outputs();
    std::string error;
    if (!io::write_standard_output(text, error)) {
        std::cerr << "quelm: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace host::sdl
