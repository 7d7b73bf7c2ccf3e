#include "decode/amplitude_reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "decode/frame.h"
#include "decode/sent_sum.h"
#include "decode/signal_format.h"

namespace decode {

namespace {

// Where a change of tone is looked for around where it is due: this far either way, in low
// cycles, at this many points each side.
constexpr double kStepSearchCycles = 0.15;
constexpr int kStepSearchPoints = 6;
constexpr int kSyncSearchPointsPerCycle = 32;
// How many bits after each one weigh in on its value.
constexpr int kBitsAhead = 1;
// The weight of a burst going on in its phase, or the other tone begun, between the two possible
// ends, against that of the change of tone at its end.
constexpr double kRegionWeight = 0.5;
constexpr double kLongestByteLowCycles = 4 * (kLowOneCycles + kHighOneCycles / 2.0);
// The low cycle followed over a block's bytes changes by a few per cent at most: the least the
// rest of a block can take is reckoned at this share of it.
constexpr double kLeastCycleShare = 0.9;

}  // namespace

AmplitudeReading::AmplitudeReading(const ToneCorrelation& correlation, double nominal_low_cycle,
                                   const Opening& opening, const Echo* echo)
    : correlation_(correlation),
      nominal_low_cycle_(nominal_low_cycle),
      echo_(echo),
      low_cycle_(opening.low_cycle),
      w_(opening.low_cycle),
      omega_{correlation.low_omega(), correlation.high_omega()} {
    const double low_offset = correlation.low_omega() * (nominal_low_cycle_ / low_cycle_ - 1);
    offset_[0] = low_offset;
    offset_[1] = 2 * low_offset;
    turn_[0] = std::polar(1.0, offset_[0] * w_);
    turn_[1] = std::polar(1.0, offset_[1] * w_);
    if (echo_) {
        const double heard[2] = {omega_[0] + offset_[0], omega_[1] + offset_[1]};
        echoed_.emplace(echo_->bursts, heard, omega_);
    }
}

std::complex<double> AmplitudeReading::sum(int tone, double from, double to) const {
    const std::complex<double> z =
        tone == 0 ? correlation_.low(from, to) : correlation_.high(from, to);
    if (!echo_) return z;
    // Less the echoes of the bursts as read before.
    std::complex<double> echoes = 0;
    for (int k = 0; k < echo_->count; ++k)
        echoes += echo_->gains[k][tone] *
                  (*echoed_)(tone, from - echo_->delays[k], to - echo_->delays[k]);
    return z - echoes;
}

// How the complex amplitude of a tone changes at `at`. Every burst starts on a rising zero
// crossing, so the change a burst starting at `from` makes has a phase set by `from` alone, up to
// a constant of the audio path; the change is turned back by that phase, so that the direct
// sound's changes all point one way and an echo's point anywhere.
std::complex<double> AmplitudeReading::change(int tone, double at, double from) const {
    const std::complex<double> c = sum(tone, at, at + w_) - sum(tone, at - w_, at) * turn_[tone];
    return c * std::polar(1.0, omega_[tone] * from - offset_[tone] * (at - from));
}

// The sync byte's changes of tone from `start`, each tone's summed in `sums`, and how strongly
// both tones change there, each change taken alone: summed in phase, a start one high cycle off
// would do as well, for the high tone turns by a whole cycle there and the low tone by half of
// one.
double AmplitudeReading::sync_changes(double start, std::complex<double>* sums) const {
    sums[0] = sums[1] = 0;
    double strength = 0;
    double at = start;
    for (int pair = 0; pair < kOpeningPairs - 1; ++pair) {
        for (int tone = 0; tone < 2; ++tone) {
            const std::complex<double> c = change(tone, at, at);
            sums[tone] += c;
            strength += std::abs(c) + std::abs(change(1 - tone, at, at));
            at += (tone == 0 ? kOpeningLowCycles : kOpeningHighCycles / 2.0) * low_cycle_;
        }
    }
    return strength;
}

double AmplitudeReading::find_sync(double sync_start, double search_cycles) {
    double best = -1, best_start = sync_start;
    const int points = static_cast<int>(search_cycles * kSyncSearchPointsPerCycle);
    for (int k = -points; k <= points; ++k) {
        const double start = sync_start + k * low_cycle_ / kSyncSearchPointsPerCycle;
        if (start - w_ < static_cast<double>(correlation_.begin())) continue;
        const double agreement = sync_changes(start, path_);
        if (agreement > best) {
            best = agreement;
            best_start = start;
        }
    }
    sync_changes(best_start, path_);
    for (std::complex<double>& p : path_) p = std::abs(p) > 0 ? std::conj(p) / std::abs(p) : 1;
    return best_start;
}

// The part of a tone over [from, to) in the phase of a burst that started at `start`.
std::complex<double> AmplitudeReading::coherent(int tone, double from, double to,
                                                double start) const {
    const double mid = (from + to) / 2;
    return sum(tone, from, to) *
           std::polar(1.0, omega_[tone] * start - offset_[tone] * (mid - start)) * path_[tone];
}

// How well a change from tone `ending` (started at `from`) to the other one at `at` fits.
double AmplitudeReading::fit(int ending, double from, double at) const {
    const int starting = 1 - ending;
    return std::real(change(starting, at, at) * path_[starting]) -
           std::real(change(ending, at, from) * path_[ending]);
}

// The best fit near `at`, and where it is.
double AmplitudeReading::best_near(int ending, double from, double at, double& where) const {
    double best = -std::numeric_limits<double>::infinity();
    for (int k = -kStepSearchPoints; k <= kStepSearchPoints; ++k) {
        const double x = at + k * kStepSearchCycles * low_cycle_ / kStepSearchPoints;
        const double f = fit(ending, from, x);
        if (f > best) {
            best = f;
            where = x;
        }
    }
    return best;
}

// How well the burst of `tone` that starts at `at` fits having the value `one`: the change of
// tone at its end, and between the two possible ends the burst going on in its phase or the
// other tone begun. `next` is where the next burst starts: half way from where it is due to
// where the change was found, so that the timing follows the signal without jumping at every
// echo that happens to lie near a change of tone.
AmplitudeReading::Evidence AmplitudeReading::evidence(int tone, double at, bool one) const {
    const double zero_cycles = tone == 0 ? kLowZeroCycles : kHighZeroCycles / 2.0;
    const double one_cycles = tone == 0 ? kLowOneCycles : kHighOneCycles / 2.0;
    const double other = tone == 0 ? kHighZeroCycles / 2.0 : kLowZeroCycles;
    const double due = at + (one ? one_cycles : zero_cycles) * low_cycle_;
    double found = due;
    Evidence e;
    e.weight = best_near(tone, at, due, found);
    e.next = due + 0.5 * (found - due);
    const double from = at + zero_cycles * low_cycle_, to = at + one_cycles * low_cycle_;
    const double other_to = from + std::min(one_cycles - zero_cycles, other) * low_cycle_;
    const double going_on = std::real(coherent(tone, from, to, at)) * w_ / (to - from);
    const double begun =
        std::real(coherent(1 - tone, from, other_to, from)) * w_ / (other_to - from);
    e.weight += kRegionWeight * (one ? going_on : begun);
    return e;
}

// The best weight of the next `count` bits from `at`.
double AmplitudeReading::best_ahead(int tone, double at, int count) const {
    if (count == 0) return 0;
    double best = -std::numeric_limits<double>::infinity();
    for (const bool one : {false, true}) {
        const Evidence e = evidence(tone, at, one);
        best = std::max(best, e.weight + best_ahead(1 - tone, e.next, count - 1));
    }
    return best;
}

// The weight of a whole byte of the given value from `from`, with the better value of the bit
// after it.
double AmplitudeReading::byte_weight(uint8_t value, double from) const {
    double total = 0;
    for (int k = 0; k < 8; ++k) {
        const Evidence e = evidence(k % 2, from, ((value >> (7 - k)) & 1) != 0);
        total += e.weight;
        from = e.next;
    }
    return total + best_ahead(0, from, kBitsAhead);
}

Reading AmplitudeReading::read(double sync_start, double search_cycles, bool known_control,
                               ReceivedBlock& block, double& end) {
    const double origin = find_sync(sync_start, search_cycles);
    double at = origin;
    int known_byte = -1;  // the value the byte under way is read as, when it is known
    double low_cycles_sent = 0;
    std::array<double, kFrameBits> margins{};  // between the weights of the two values
    // How far a bit of `cycles` from `at` and the bits weighed with it reach.
    const auto reach = [&](double from, double cycles, double low_cycle) {
        return from +
               (cycles + (kBitsAhead + 1) * kLowOneCycles + kStepSearchCycles + 1) * low_cycle;
    };
    const auto runs_out = [&](double cycles) {
        return reach(at, cycles, low_cycle_) >= static_cast<double>(correlation_.end());
    };
    Reading bits;
    // Where the recording must reach before the last bit can be read, at the least: every bit
    // from `bit` on its shorter value, each change found early, at a little less than the low
    // cycle followed so far.
    const auto needs_until = [&](int bit) {
        double cycles = 0;
        for (int b = bit; b + 1 < kFrameBits; ++b)
            cycles += (b % 2 == 0 ? kLowZeroCycles : kHighZeroCycles / 2.0) - kStepSearchCycles;
        const double low_cycle = kLeastCycleShare * low_cycle_;
        return reach(at + cycles * low_cycle, kHighOneCycles / 2.0, low_cycle);
    };
    for (; bits.count < kFrameBits; ++bits.count) {
        const int bit = bits.count;
        const int tone = bit % 2;  // 0 low, 1 high
        const double zero = tone == 0 ? kLowZeroCycles : kHighZeroCycles / 2.0;
        const double one = tone == 0 ? kLowOneCycles : kHighOneCycles / 2.0;
        if (runs_out(one)) {
            bits.ran_out = true;
            bits.needs_until = needs_until(bit);
            break;
        }
        if (bit == 0) known_byte = kSyncByte;
        if (bit == 8) {
            known_byte = -1;
            if (known_control) {
                if (runs_out(kLongestByteLowCycles)) {
                    bits.ran_out = true;
                    bits.needs_until = needs_until(bit);
                    break;
                }
                double best = -std::numeric_limits<double>::infinity();
                for (int value = 0; value < 256; ++value) {
                    if (control_index(static_cast<uint8_t>(value)) < 0) continue;
                    const double weight = byte_weight(static_cast<uint8_t>(value), at);
                    if (weight > best) {
                        best = weight;
                        known_byte = value;
                    }
                }
            }
        }
        if (bit == 16) known_byte = -1;
        // Each value is weighed with the better value of the bit after it, which a change of
        // tone near the other value's end would otherwise mislead.
        Evidence zero_now = evidence(tone, at, false), one_now = evidence(tone, at, true);
        const int ahead = std::min(kBitsAhead, kFrameBits - 1 - bit);
        zero_now.weight += best_ahead(1 - tone, zero_now.next, ahead);
        one_now.weight += best_ahead(1 - tone, one_now.next, ahead);
        // The sync byte is known, and the control byte one of a few: their bits are taken as
        // sent, so that an echo that bends one of them does not throw the timing of all the rest
        // off.
        const bool is_one = known_byte >= 0 ? ((known_byte >> (7 - bit % 8)) & 1) != 0
                                            : one_now.weight > zero_now.weight;
        margins[bit] = std::abs(one_now.weight - zero_now.weight);
        block.edges[bit] = at;
        at = is_one ? one_now.next : zero_now.next;
        block.edges[bit + 1] = at;
        if (is_one) block.frame[bit / 8] |= 0x80 >> (bit % 8);
        low_cycles_sent += is_one ? one : zero;
        if (bit % 8 == 7) low_cycle_ = (at - origin) / low_cycles_sent;
    }
    block.bytes_received = bits.count / 8;
    block.speed = low_cycle_ / nominal_low_cycle_;
    block.read_by = ReadBy::kChanges;
    // How sure the least sure bit was, against the median bit.
    if (bits.count > 0) {
        std::array<double, kFrameBits> sorted = margins;
        std::sort(sorted.begin(), sorted.begin() + bits.count);
        const double median = sorted[static_cast<size_t>(bits.count / 2)];
        block.weakest_bit = median > 0 ? sorted[0] / median : 0;
        for (int bit = 0; bit < bits.count; ++bit)
            block.margins[static_cast<size_t>(bit)] = median > 0 ? margins[bit] / median : 0;
    }
    end = at;
    return bits;
}

}  // namespace decode
