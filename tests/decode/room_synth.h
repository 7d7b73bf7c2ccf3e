// Rooms, loudspeakers and microphones for the receiver's tests, built from their parts: a
// loudspeaker's high-pass, a microphone chain's band, early reflections, a diffuse tail that
// decays exponentially at a level below the direct sound, and noise.
#pragma once

#include <cstdint>
#include <vector>

namespace room {

struct Reflection {
    double delay_ms = 0;
    double gain = 0;  // against the direct sound; either sign
};

struct Room {
    double highpass_hz = 0;  // the loudspeaker's bass cut (second order); 0 for none
    double lowpass_hz = 0;   // the microphone chain's top (second order); 0 for none
    std::vector<Reflection> reflections;
    // The diffuse tail's energy below the direct sound's, in dB, and its RT60; none at 0 s.
    double tail_below_db = 0;
    double rt60_s = 0;
    double tail_from_ms = 5;  // where the tail begins after the direct sound
    double noise_snr_db = 0;  // white noise against the signal's power; none at 0
    uint32_t seed = 1;
};

// A room with `count` early reflections of random sign from 2 to 30 ms, their gains from 0.1 to
// 0.5, drawn from `seed`.
std::vector<Reflection> random_reflections(int count, uint32_t seed);

// The samples (at rate_hz) as heard through the room.
std::vector<float> through(const Room& room, const std::vector<float>& samples, double rate_hz);

}  // namespace room
