// The sound outputs by name, as `quelm --list-devices` prints them: SDL's playback devices, and
// on a PulseAudio or PipeWire server its outputs by their own names, with their descriptions
// (the names SDL gives them). One place for the window, --play, --check-level and the sign
// service, so that a name means the same output to all of them.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/playback/output_level.h"

namespace host::sdl {

// The output and level the options (and the settings file) chose.
playback::OutputChoice output_choice(const Options& options);

struct OutputDevice {
    std::string name;         // what --output-device takes
    std::string description;  // "" when the audio system gives names only; also taken
};

// Before SDL's audio starts: a sound server's own output name is made the process's default
// output for PulseAudio's client library (SDL lists outputs by their descriptions, which two
// outputs may share).
void prefer_server_output(const std::string& name);

// SDL's audio must be started (SDL_InitSubSystem(SDL_INIT_AUDIO)).
std::vector<OutputDevice> output_devices();

// The device name SDL opens for `name` (a listed name or description; "" for the default
// output, which is opened as ""); nullopt when there is no such output.
std::optional<std::string> sdl_output_name(const std::string& name);

// Opens the output `name` ("" for the default) with SDL_OpenAudioDevice; 0 with `error` when
// there is no such output or it cannot be opened.
SDL_AudioDeviceID open_output_device(const std::string& name, const SDL_AudioSpec& wanted,
                                     SDL_AudioSpec& obtained, std::string& error);

}  // namespace host::sdl
