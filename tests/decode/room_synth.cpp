#include "decode/room_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace room {

namespace {

// A second-order Butterworth section, high-pass or low-pass, run over the samples in place.
void butterworth(std::vector<double>& x, double cutoff_hz, double rate_hz, bool highpass) {
    const double w = 2 * std::numbers::pi * cutoff_hz / rate_hz;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double c = std::cos(w);
    const double b1 = highpass ? -(1 + c) : 1 - c;
    const double b0 = highpass ? (1 + c) / 2 : (1 - c) / 2;
    const double a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& s : x) {
        const double y = (b0 * s + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1;
        x1 = s;
        y2 = y1;
        y1 = y;
        s = y;
    }
}

struct Tap {
    size_t delay;
    double gain;
};

// The room's impulse response as sparse taps: the direct sound, the reflections and a tail of
// velvet noise (random impulses of random sign, a few thousand a second), which sounds as a
// dense diffuse tail does at a fraction of a dense convolution's cost.
std::vector<Tap> impulse_response(const Room& room, double rate_hz) {
    std::vector<Tap> taps{{0, 1.0}};
    for (const Reflection& r : room.reflections)
        taps.push_back({static_cast<size_t>(std::lround(r.delay_ms * rate_hz / 1000)), r.gain});
    if (room.rt60_s > 0) {
        std::mt19937 random(room.seed * 7919u + 17u);
        std::uniform_real_distribution<double> unit(0, 1);
        constexpr double kPulsesPerS = 2000;
        const double spacing = rate_hz / kPulsesPerS;
        const double from = room.tail_from_ms * rate_hz / 1000;
        const double length = room.rt60_s * rate_hz;     // to 60 dB down
        const double decay = std::log(1000.0) / length;  // amplitude: -60 dB over the RT60
        std::vector<Tap> tail;
        double energy = 0;
        for (double at = from; at < from + length; at += spacing) {
            const double t = at + unit(random) * spacing;
            const double gain = (unit(random) < 0.5 ? -1 : 1) * std::exp(-decay * (t - from));
            tail.push_back({static_cast<size_t>(t), gain});
            energy += gain * gain;
        }
        const double scale = std::sqrt(std::pow(10, -room.tail_below_db / 10) / energy);
        for (Tap& tap : tail) taps.push_back({tap.delay, tap.gain * scale});
    }
    return taps;
}

}  // namespace

std::vector<Reflection> random_reflections(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> delay(2, 30), gain(0.1, 0.5), sign(0, 1);
    std::vector<Reflection> reflections;
    for (int k = 0; k < count; ++k)
        reflections.push_back({delay(random), (sign(random) < 0.5 ? -1 : 1) * gain(random)});
    return reflections;
}

std::vector<float> through(const Room& room, const std::vector<float>& samples, double rate_hz) {
    const std::vector<Tap> taps = impulse_response(room, rate_hz);
    size_t longest = 0;
    for (const Tap& tap : taps) longest = std::max(longest, tap.delay);
    std::vector<double> heard(samples.size() + longest, 0.0);
    for (const Tap& tap : taps)
        for (size_t n = 0; n < samples.size(); ++n) heard[n + tap.delay] += tap.gain * samples[n];
    if (room.highpass_hz > 0) butterworth(heard, room.highpass_hz, rate_hz, true);
    if (room.lowpass_hz > 0) butterworth(heard, room.lowpass_hz, rate_hz, false);
    double peak = 0, power = 0;
    for (const double s : heard) {
        peak = std::max(peak, std::abs(s));
        power += s * s;
    }
    power /= static_cast<double>(std::max<size_t>(1, heard.size()));
    // Kept well within full scale, as a recorder's gain would be set.
    const double scale = peak > 0 ? 0.5 / peak : 1;
    std::mt19937 random(room.seed);
    std::normal_distribution<double> noise(
        0, room.noise_snr_db > 0 ? std::sqrt(power / std::pow(10, room.noise_snr_db / 10)) : 0);
    std::vector<float> out(heard.size());
    for (size_t n = 0; n < heard.size(); ++n)
        out[n] = static_cast<float>(std::clamp(
            (heard[n] + (room.noise_snr_db > 0 ? noise(random) : 0)) * scale, -1.0, 1.0));
    return out;
}

}  // namespace room
