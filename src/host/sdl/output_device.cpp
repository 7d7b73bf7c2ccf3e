/*
 * Resolves the output name a user gives to the name SDL opens, using SDL's own list and, on a
 * sound server, the server's. open_output_device relies on sdl_output_name, which tries the
 * default output, then SDL's names, then the descriptions from output_devices.
 * prefer_server_output and sdl_output_name are tied through the environment variable PULSE_SINK:
 * the one sets it before SDL's audio starts, the other reads it afterwards.
 */
#include "host/sdl/output_device.h"

#include <cstdlib>

#include "io/quiet_stderr.h"
#include "io/words.h"
#ifdef QUELM_HAVE_PULSE
#include "audio_in/pulse_sources.h"
#endif

namespace host::sdl {
namespace {

bool on_sound_server() {
    // Null until SDL's audio has started, which counts as no sound server.
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string name = driver ? driver : "";
    return name == "pulseaudio" || name == "pipewire";
}

std::vector<std::string> sdl_outputs() {
    std::vector<std::string> names;
    // SDL gives -1 when it cannot tell the number; the loop then does not run and the list stays
    // empty.
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    return names;
}

}  // namespace

void prefer_server_output(const std::string& name) {
#ifdef QUELM_HAVE_PULSE
    if (name.empty()) return;
    // Only a name the server lists is exported, replacing a PULSE_SINK already set; an SDL name or
    // a description leaves the environment alone and is looked up later.
    if (const auto sinks = audio_in::pulse_sinks()) {
        for (const audio_in::PulseSink& sink : *sinks)
            if (sink.name == name) setenv("PULSE_SINK", name.c_str(), 1);
    }
#else
    (void)name;
#endif
}

playback::OutputChoice output_choice(const Options& options) {
    return {options.output_device.value_or(""), options.level_db.value_or(0)};
}

std::vector<OutputDevice> output_devices() {
    std::vector<OutputDevice> devices;
#ifdef QUELM_HAVE_PULSE
    if (on_sound_server()) {
        // Without an answer from the server, SDL's names below serve instead; an empty answer
        // still counts as one.
        if (const auto sinks = audio_in::pulse_sinks()) {
            for (const audio_in::PulseSink& sink : *sinks)
                devices.push_back({sink.name, sink.description});
            return devices;
        }
    }
#endif
    for (const std::string& name : sdl_outputs()) devices.push_back({name, ""});
    return devices;
}

std::optional<std::string> sdl_output_name(const std::string& name) {
    if (name.empty()) return std::string();
    // Made the default output of PulseAudio's client library before SDL's audio started.
    const char* preferred = std::getenv("PULSE_SINK");
    const char* driver = SDL_GetCurrentAudioDriver();
    // The client library's default is this very output, so "" reaches it even when another output
    // shares its description.
    if (preferred && name == preferred && driver && std::string(driver) == "pulseaudio")
        return std::string();
    const std::vector<std::string> sdl_names = sdl_outputs();
    for (const std::string& known : sdl_names)
        if (known == name) return known;
    // A server's own name: SDL knows that output by its description.
    for (const OutputDevice& device : output_devices()) {
        if (device.name != name || device.description.empty()) continue;
        for (const std::string& known : sdl_names)
            if (known == device.description) return known;
    }
    return std::nullopt;
}

SDL_AudioDeviceID open_output_device(const std::string& name, const SDL_AudioSpec& wanted,
                                     SDL_AudioSpec& obtained, std::string& error) {
    const std::optional<std::string> sdl_name = sdl_output_name(name);
    // Tests for no value, not for "": an empty name is a valid result and becomes the null that
    // asks SDL for its default.
    if (!sdl_name) {
        error =
            "no sound output named " + io::quoted_text(name) + " (quelm --list-devices lists them)";
        return 0;
    }
    SDL_AudioDeviceID device = 0;
    {
        const io::QuietStderr quiet;
        // No changes allowed: SDL converts the stream to whatever the device wants.
        device = SDL_OpenAudioDevice(sdl_name->empty() ? nullptr : sdl_name->c_str(), 0, &wanted,
                                     &obtained, 0);
    }
    if (device == 0)
        error = (name.empty() ? std::string() : "sound output " + io::quoted_text(name) + ": ") +
                SDL_GetError();
    return device;
}

}  // namespace host::sdl
