// The sources a PulseAudio server offers (PipeWire's PulseAudio layer too): the inputs, and the
// monitors of the outputs, which record what an output plays; and its outputs (sinks). SDL lists
// devices by their descriptions only and leaves the monitors out; this asks the server itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace audio_in {

struct PulseSource {
    std::string name;         // the server's own name, e.g. "alsa_output.pci.analog-stereo.monitor"
    std::string description;  // what a user reads, e.g. "Monitor of Built-in Audio"
    bool monitor = false;
};

struct PulseSink {
    std::string name;         // e.g. "alsa_output.pci.analog-stereo"
    std::string description;  // e.g. "Built-in Audio Analog Stereo"
};

// The server's sources, in its order; nullopt when no server answers within a second or two
// (none running, or this build has no PulseAudio client library).
std::optional<std::vector<PulseSource>> pulse_sources();
// The server's outputs, in its order; nullopt as for pulse_sources().
std::optional<std::vector<PulseSink>> pulse_sinks();

}  // namespace audio_in
