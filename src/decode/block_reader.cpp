#include "decode/block_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>

#include "decode/amplitude_reading.h"
#include "decode/equalizer.h"
#include "decode/frame.h"
#include "decode/frame_certainty.h"
#include "decode/opening.h"
#include "decode/selector.h"
#include "decode/sent_sum.h"
#include "decode/signal_figures.h"
#include "decode/signal_format.h"
#include "decode/tone_tracker.h"

namespace decode {

namespace {

// Limits on a data burst, in cycles of its own tone, and on its level against the sync byte.
constexpr double kLowMinCycles = 1.25, kLowMaxCycles = 5.5;
constexpr double kHighMinCycles = 1.75, kHighMaxCycles = 8.5;
constexpr double kLowSplitCycles = (kLowZeroCycles + kLowOneCycles) / 2.0;
constexpr double kHighSplitCycles = (kHighZeroCycles + kHighOneCycles) / 2.0;
constexpr float kMinLevelRatio = 0.3f;
constexpr double kSyncSearchCycles = 1.0;
// Tones after a quiet leader with no opening in their crossings: how far from the first crossing
// the sync byte is looked for, and how many runs on the next try may start.
constexpr double kOnsetSearchCycles = 3.0;
constexpr size_t kOnsetTriesSkipRuns = 16;
// An echo looked for when a reading by changes of tone does not hold: from this delay to this
// one, in these steps (in low cycles), and this many readings less the echo found.
constexpr double kEchoShortestCycles = 2.0;
constexpr double kEchoLongestS = 0.11;
constexpr double kEchoCoarseStepCycles = 0.25;
constexpr double kEchoFineStepCycles = 0.015625;
constexpr int kEchoPasses = 4;
constexpr int kOpeningBits = 16;  // the sync and control bytes
// The echo's delay by its phase: looked for in these steps, and taken when it leaves no more
// than this share of what the delay by the envelopes explained.
constexpr double kEchoPhaseStepCycles = 1.0 / 128;
constexpr double kPhaseDelayLeeway = 0.5;
// Another echo counts when it explains at least this share of what is left.
constexpr double kEchoLeastExplained = 0.1;
// A block's single echo by its inverse filter: the block's longest span (its opening and 24
// bytes of all ones), the least gain worth filtering and the most that the filter keeps stable,
// how far either side of an estimated delay, in low cycles, other delays are tried, of how many
// of the strongest delays, how far either side of the best the delay is then set closely, and
// the steps of each search by golden section.
constexpr double kLongestBlockLowCycles =
    kPairLowCycles + kFrameBytes * 4 * (kLowOneCycles + kHighOneCycles / 2.0);
constexpr double kSingleEchoLeastGain = 0.15;
constexpr double kSingleEchoMostGain = 0.95;
constexpr int kSingleEchoOtherCycles = 1;
constexpr size_t kSingleEchoPeaks = 3;
constexpr double kSingleEchoDelayReachCycles = 1.0 / 16;
constexpr int kGoldenSteps = 10;
// A reading by crossings is clear when its least sure pair of bits in one place of two bytes
// is this far from the lengths between the two values (a clean block's is about 1.9).
constexpr double kClearCrossingsPair = 1.0;
// ... and a burst is read clearly this far from the length between its two values (a clean
// block's least sure is about 0.93).
constexpr double kClearCrossingsBit = 0.5;

// Whether a frame was read whole with its sync byte, a valid control byte and its checksum
// holding.
bool frame_holds(const ReceivedBlock& block) {
    return block.bytes_received == kFrameBytes && block.frame[0] == kSyncByte &&
           control_index(block.frame[1]) >= 0 && checksum_holds(block.frame);
}

}  // namespace

BlockReader::BlockReader(double rate_hz, double delay_samples, ReaderMemory& memory,
                         Readings readings)
    : rate_hz_(rate_hz),
      nominal_low_cycle_(kLowCycleSamples * rate_hz / kNominalRateHz),
      delay_samples_(delay_samples),
      readings_(readings),
      memory_(memory) {}

size_t BlockReader::read(const std::vector<ToneRun>& runs, const EnergyTrack& energy,
                         const ToneCorrelation& correlation, bool final, double recording_end) {
    size_t i = 0;
    size_t onset_tried_until = 0;
    while (i < runs.size()) {
        // Until the final runs the last one may still grow, so an opening waits for its ten
        // runs to be closed.
        if (!final && i + 2 * kOpeningPairs >= runs.size()) break;
        Opening opening;
        const bool straight = match_opening(runs, i, energy, nominal_low_cycle_, false, opening);
        if (!straight && !match_opening(runs, i, energy, nominal_low_cycle_, true, opening)) {
            if (final &&
                match_cut_opening(runs, i, energy, nominal_low_cycle_, recording_end, opening)) {
                ReceivedBlock block;
                block.start_samples = start_of(opening.tones_start, opening.leader_samples);
                block.leader_samples = opening.leader_samples;
                blocks_.push_back(block);
                i = runs.size();
                break;
            }
            if (readings_ != Readings::kCrossings && i >= onset_tried_until &&
                starts_after_leader(runs, i, energy, nominal_low_cycle_)) {
                // No opening in the crossings, but tones start after a quiet leader: the
                // crossings may be bent past reading (by short echoes); the changes of tone may not
                // be.
                Opening onset;
                onset.tones_start = runs[i].start;
                onset.low_cycle = nominal_low_cycle_;
                onset.level = runs[i].peak;
                onset.leader_samples = leader_samples(nominal_low_cycle_);
                ReceivedBlock by_steps;
                double end = 0;
                bool measured = false;
                const Reading step_bits = read_bits_by_changes_or_less_echo(
                    correlation, onset.tones_start + kPairLowCycles * nominal_low_cycle_,
                    kOnsetSearchCycles, onset, false, final, by_steps, end, measured);
                if (step_bits.ran_out && !final) break;
                if (step_bits.confirmed && frame_holds(by_steps)) {
                    if (!measured) measure_signal(correlation, rate_hz_, by_steps);
                    keep(correlation, by_steps);
                    size_t next = i + 1;
                    while (next < runs.size() && runs[next].start < end) ++next;
                    i = next;
                    continue;
                }
                onset_tried_until = i + kOnsetTriesSkipRuns;
            }
            ++i;
            continue;
        }
        // A leader that began before the recording did is short, quiet as it may be.
        if (opening.leader_quiet && opening.tones_start - delay_samples_ <
                                        leader_samples(opening.low_cycle) - nominal_low_cycle_) {
            opening.leader_short = true;
            opening.leader_samples = quiet_samples_before(energy, opening.tones_start,
                                                          opening.low_cycle, opening.tone_energy);
        }
        const size_t first = i + 2;  // the sync byte's first burst
        ReceivedBlock block;
        Reading bits = read_bits(runs, first, opening, block);
        if (bits.ran_out && !final) break;  // decided once more runs are in
        size_t next = first + static_cast<size_t>(bits.count);
        bool measured_already = false;  // measured on the recording less its echo
        // A frame whose every burst the crossings read clearly fails its checksum or has a
        // control byte no block has as it was sent: no echo bent it, so no other reading is
        // tried.
        const bool read_clearly =
            bits.count == kFrameBits && block.weakest_bit >= kClearCrossingsBit;
        if (readings_ != Readings::kCrossings && !frame_holds(block) && !read_clearly) {
            bool measured = false;
            ReceivedBlock by_steps;
            double end = 0;
            const Reading step_bits =
                read_bits_by_changes_or_less_echo(correlation, runs[first].start, kSyncSearchCycles,
                                                  opening, true, final, by_steps, end, measured);
            if (step_bits.ran_out && !final) break;
            if (step_bits.confirmed && frame_holds(by_steps)) {
                block = by_steps;
                measured_already = measured;
                bits = step_bits;
                next = first;
                while (next < runs.size() && runs[next].start < end) ++next;
            }
        }
        // A bent opening counts only with a frame that holds. Without its leader, only a valid
        // control byte after the opening tells a block from data that happens to look like one.
        if ((!straight && !frame_holds(block)) ||
            (!opening.leader_quiet &&
             (block.bytes_received < 2 || control_index(block.frame[1]) < 0))) {
            ++i;
            continue;
        }
        if (!measured_already) measure_signal(correlation, rate_hz_, block);
        keep(correlation, block);
        i = std::max(i + 1, next);
    }
    return i;
}

void BlockReader::keep(const ToneCorrelation& correlation, ReceivedBlock block) {
    // A reading by crossings whose every bit was clearly one value or the other needs no more;
    // the readings of bent tones are weighed against the frames their checksum cannot see.
    if (frame_holds(block) && readings_ == Readings::kAll &&
        (block.read_by != ReadBy::kCrossings ||
         weakest_pair(block.margins, kFrameBits) < kClearCrossingsPair))
        block.certainty = frame_certainty(correlation, block, rate_hz_);
    blocks_.push_back(block);
}

std::vector<ReceivedBlock> BlockReader::take_blocks() {
    std::vector<ReceivedBlock> taken;
    taken.swap(blocks_);
    return taken;
}

Reading BlockReader::read_bits(const std::vector<ToneRun>& runs, size_t first,
                               const Opening& opening, ReceivedBlock& block) const {
    const double origin = runs[first].start;
    double low_cycle = opening.low_cycle;
    double low_cycles_sent = 0;  // nominal length of the bits read, in low cycles
    Reading bits;
    for (; bits.count < kFrameBits; ++bits.count) {
        const int bit = bits.count;
        const size_t r = first + bit;
        if (r + 1 >= runs.size()) {
            bits.ran_out = true;
            break;
        }
        const ToneRun& run = runs[r];
        const bool low = bit % 2 == 0;
        if (run.tone != (low ? Tone::kLow : Tone::kHigh) || runs[r + 1].tone == Tone::kGap) break;
        if (run.peak < kMinLevelRatio * opening.level) break;
        bool one = false;
        double margin = 0;
        if (low) {
            const double cycles = run.length() / low_cycle;
            if (cycles < kLowMinCycles || cycles > kLowMaxCycles) break;
            one = cycles > kLowSplitCycles;
            low_cycles_sent += one ? kLowOneCycles : kLowZeroCycles;
            margin = std::abs(cycles - kLowSplitCycles) / (kLowSplitCycles - kLowZeroCycles);
        } else {
            const double cycles = run.length() / (low_cycle / 2);
            if (cycles < kHighMinCycles || cycles > kHighMaxCycles) break;
            one = cycles > kHighSplitCycles;
            low_cycles_sent += (one ? kHighOneCycles : kHighZeroCycles) / 2.0;
            margin = std::abs(cycles - kHighSplitCycles) / (kHighSplitCycles - kHighZeroCycles);
        }
        block.weakest_bit = std::min(block.weakest_bit, margin);
        block.margins[static_cast<size_t>(bit)] = margin;
        if (one) block.frame[bit / 8] |= 0x80 >> (bit % 8);
        block.edges[bit] = run.start - delay_samples_;
        block.edges[bit + 1] = run.end - delay_samples_;
        // Follow the speed over the block as a whole, byte by byte.
        if (bit % 8 == 7) low_cycle = (run.end - origin) / low_cycles_sent;
    }
    block.bytes_received = bits.count / 8;
    block.speed = low_cycle / nominal_low_cycle_;

    block.leader_short = opening.leader_short;
    block.leader_samples =
        opening.leader_short ? opening.leader_samples : leader_samples(low_cycle);
    block.start_samples = start_of(opening.tones_start, block.leader_samples);
    return bits;
}

SentBursts BlockReader::sent_bursts(const ReceivedBlock& block) const {
    const double cycle = block.speed * nominal_low_cycle_;
    SentBursts bursts{};
    bursts[0] = block.edges[0] - kPairLowCycles * cycle;
    bursts[1] = block.edges[0] - kOpeningHighCycles / 2.0 * cycle;
    std::copy(block.edges.begin(), block.edges.end(), bursts.begin() + kLeadInBursts);
    return bursts;
}

bool BlockReader::find_echo(const ToneCorrelation& correlation, const ReceivedBlock& block,
                            Echo& echo, int bit_count) const {
    const double cycle = block.speed * nominal_low_cycle_;
    const double nominal[2] = {correlation.low_omega(), correlation.high_omega()};
    const double heard[2] = {nominal[0] / block.speed, nominal[1] / block.speed};
    const SentBursts bursts = sent_bursts(block);
    // The windows: one cycle of each burst's own tone, clear of its edges.
    struct Window {
        int tone;
        double from, to;
        std::complex<double> z, direct;
    };
    std::vector<Window> windows;
    for (int k = 0; k < bit_count; ++k) {
        const int tone = k % 2;
        const double own = tone == 0 ? cycle : cycle / 2;
        for (double a = block.edges[k] + 0.25 * cycle; a + own <= block.edges[k + 1] - 0.1 * cycle;
             a += own) {
            Window w{tone, a, a + own, 0, 0};
            w.z = tone == 0 ? correlation.low(a, a + own) : correlation.high(a, a + own);
            w.direct = sent_sum(bursts, tone, heard[tone], nominal[tone], a, a + own);
            windows.push_back(w);
        }
    }
    if (windows.size() < 16) return false;
    // Least squares for the direct sound and the echoes at `delays` (the last one the one tried),
    // for each tone; how much is left over, and the gains (the direct sound's first). `late[k]`
    // holds each window's sum of the bursts sent, delays[k] late, for the echoes found before.
    std::vector<std::vector<std::complex<double>>> late;
    const auto fit = [&](const std::vector<double>& delays,
                         std::vector<std::array<std::complex<double>, 2>>* gains) {
        const size_t n = delays.size() + 1;  // the direct sound and each echo
        double left = 0;
        for (int tone = 0; tone < 2; ++tone) {
            // Normal equations a x = b, with a[i][j] = sum conj(f_i) f_j, b[i] = sum conj(f_i) z.
            std::array<std::array<std::complex<double>, kMaxEchoes + 2>, kMaxEchoes + 1> a{};
            double zz = 0;
            std::array<std::complex<double>, kMaxEchoes + 1> f{};
            for (size_t w = 0; w < windows.size(); ++w) {
                const Window& window = windows[w];
                if (window.tone != tone) continue;
                f[0] = window.direct;
                for (size_t k = 1; k < n; ++k)
                    f[k] = k <= late.size()
                               ? late[k - 1][w]
                               : sent_sum(bursts, tone, heard[tone], nominal[tone],
                                          window.from - delays[k - 1], window.to - delays[k - 1]);
                for (size_t i = 0; i < n; ++i) {
                    for (size_t j = 0; j < n; ++j) a[i][j] += std::conj(f[i]) * f[j];
                    a[i][n] += std::conj(f[i]) * window.z;
                }
                zz += std::norm(window.z);
            }
            // Gaussian elimination with the largest pivot.
            auto m = a;
            bool solvable = true;
            for (size_t c = 0; c < n && solvable; ++c) {
                size_t pivot = c;
                for (size_t r = c + 1; r < n; ++r)
                    if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
                std::swap(m[c], m[pivot]);
                if (std::abs(m[c][c]) < 1e-12 * std::abs(a[0][0])) {
                    solvable = false;
                    break;
                }
                for (size_t r = 0; r < n; ++r) {
                    if (r == c) continue;
                    const std::complex<double> factor = m[r][c] / m[c][c];
                    for (size_t k = c; k <= n; ++k) m[r][k] -= factor * m[c][k];
                }
            }
            if (!solvable) return std::numeric_limits<double>::infinity();
            double explained = 0;
            for (size_t i = 0; i < n; ++i) {
                const std::complex<double> x = m[i][n] / m[i][i];
                explained += std::real(std::conj(x) * a[i][n]);
                if (gains) (*gains)[i][tone] = x;
            }
            left += zz - explained;
        }
        return left;
    };
    const double shortest = kEchoShortestCycles * cycle;
    const double longest =
        std::min(kEchoLongestS * rate_hz_, block.edges[bit_count] - bursts[0] - cycle);
    std::vector<double> delays;
    double before = fit(delays, nullptr);
    // One echo at a time, each the one that leaves least over with those found before, while it
    // explains enough to be one.
    while (delays.size() < kMaxEchoes) {
        delays.push_back(0);
        double best = std::numeric_limits<double>::infinity(), best_delay = 0;
        const auto try_delay = [&](double delay) {
            if (delay < shortest) return;
            delays.back() = delay;
            const double left = fit(delays, nullptr);
            if (left < best) {
                best = left;
                best_delay = delay;
            }
        };
        for (double delay = shortest; delay <= longest; delay += kEchoCoarseStepCycles * cycle)
            try_delay(delay);
        const double coarse = best_delay;
        for (double delay = coarse - kEchoCoarseStepCycles * cycle;
             delay <= coarse + kEchoCoarseStepCycles * cycle; delay += kEchoFineStepCycles * cycle)
            try_delay(delay);
        if (!(best_delay > 0) || best > (1 - kEchoLeastExplained) * before) {
            delays.pop_back();
            break;
        }
        // The bursts' envelopes time an echo only roughly; its phase times it closely. An echo
        // as the air makes it is the direct sound delayed and scaled, so that, against the
        // direct sound, each tone's echo is turned by its own delay: of the delays within half
        // a low cycle, the one that turns both tones' echoes back to real gains of one sign is
        // taken, if it explains nearly as much.
        delays.back() = best_delay;
        std::vector<std::array<std::complex<double>, 2>> gains(delays.size() + 1);
        fit(delays, &gains);
        double closest = std::numeric_limits<double>::infinity(), phase_delay = best_delay;
        for (double delay = best_delay - 0.5 * cycle; delay <= best_delay + 0.5 * cycle;
             delay += kEchoPhaseStepCycles * cycle) {
            double off = 0, sign = 1;
            for (int tone = 0; tone < 2; ++tone) {
                const std::complex<double> ratio = gains.back()[tone] / gains[0][tone];
                const std::complex<double> turned = ratio * std::polar(1.0, nominal[tone] * delay);
                off += std::norm(turned.imag()) / std::max(1e-30, std::norm(ratio));
                sign *= turned.real();
            }
            if (sign > 0 && off < closest) {
                closest = off;
                phase_delay = delay;
            }
        }
        if (phase_delay != best_delay && phase_delay >= shortest) {
            delays.back() = phase_delay;
            const double left = fit(delays, nullptr);
            if (left <= best + kPhaseDelayLeeway * (before - best)) {
                best = left;
                best_delay = phase_delay;
            }
        }
        delays.back() = best_delay;
        before = best;
        std::vector<std::complex<double>> sums(windows.size());
        for (size_t w = 0; w < windows.size(); ++w)
            sums[w] =
                sent_sum(bursts, windows[w].tone, heard[windows[w].tone], nominal[windows[w].tone],
                         windows[w].from - best_delay, windows[w].to - best_delay);
        late.push_back(std::move(sums));
    }
    if (delays.empty()) return false;
    std::vector<std::array<std::complex<double>, 2>> gains(delays.size() + 1);
    fit(delays, &gains);
    echo.count = static_cast<int>(delays.size());
    for (size_t k = 0; k < delays.size(); ++k) {
        echo.delays[k] = delays[k];
        echo.gains[k] = gains[k + 1];
    }
    echo.bursts = bursts;
    return true;
}

Reading BlockReader::read_bits_by_changes(const ToneCorrelation& correlation, double sync_start,
                                          double search_cycles, const Opening& opening,
                                          bool opening_heard, ReceivedBlock& block,
                                          double& end) const {
    // The control byte is read as one of the valid ones only after a quiet leader: without it,
    // a valid control byte read freely is what tells a block from tones that look like one.
    const bool known_control = opening_heard && opening.leader_quiet;
    Reading bits = read_bits_by_steps(correlation, sync_start, search_cycles, opening,
                                      known_control, block, end);
    // A reading is read again less the echoes its bursts explain, even when its frame holds: a
    // reading bent by an echo can hold by chance (two wrong bits in the same place of two bytes
    // leave the checksum as it was). A frame counts once two readings give it; or when the first
    // reading's is the only frame that held. Two readings that hold with different frames and
    // none again: the block is not read.
    bits.confirmed = false;
    struct Held {
        ReceivedBlock block;
        Reading bits;
        double end;
    };
    std::vector<Held> held;  // the readings that held, in turn
    const auto keep = [&](const ReceivedBlock& b, const Reading& r, double e) {
        if (frame_holds(b)) held.push_back({b, r, e});
    };
    keep(block, bits, end);
    // Only a block's opening heard in the crossings, or a reading that begins as a block does
    // (the sync byte, a control byte), is worth the echoes' while: tones that are no transfer are
    // let go at once. An echo of the opening itself can bend the control byte, so an opening
    // heard is enough.
    const bool worth_echoes =
        opening_heard || (block.frame[0] == kSyncByte && control_index(block.frame[1]) >= 0);
    // Each reading less echoes is followed by one less the echoes it explains in turn. The
    // echoes that let the last block be read are tried first, for the room does not change
    // between blocks; when they do not lead to a frame that holds, the passes start again from
    // this block's own first reading, which those echoes may have bent further.
    const ReceivedBlock first_reading = block;
    const Reading first_bits = bits;
    const double first_end = end;
    enum class Start { kLastEcho, kOwnReading, kOpening };
    const auto echo_passes = [&](Start start) {
        for (int pass = start == Start::kLastEcho ? 0 : 1; pass < kEchoPasses + 1; ++pass) {
            Echo echo;
            const int trusted_bits =
                start == Start::kOpening && pass == 1 ? kOpeningBits : kFrameBits;
            if (pass == 0) {
                echo = *memory_.last_echo;
                echo.bursts = sent_bursts(block);
            } else if (!find_echo(correlation, block, echo, trusted_bits)) {
                return;
            }
            ReceivedBlock again;
            double again_end = 0;
            const Reading again_bits =
                read_bits_by_steps(correlation, sync_start, search_cycles, opening, known_control,
                                   again, again_end, &echo);
            if (again_bits.ran_out) {
                bits.ran_out = true;
                return;
            }
            const bool agree =
                frame_holds(again) && std::any_of(held.begin(), held.end(), [&](const Held& r) {
                    return r.block.frame == again.frame;
                });
            block = again;
            bits = again_bits;
            bits.confirmed = false;  // until another reading bears it out
            end = again_end;
            keep(block, bits, end);
            ReadingFacts facts;
            facts.holds = frame_holds(block);
            facts.first = false;
            facts.agrees = agree;
            if (select_reading(facts) != Choice::kNotCounted) {
                bits.confirmed = true;
                memory_.last_echo = echo;
                return;
            }
        }
    };
    // Last, for an opening heard (whose sync and control bytes are read as what they can be),
    // the first echo is the one that best explains those two bytes alone: a strong echo can bend
    // all that follows them too far for the whole reading to tell it.
    if (worth_echoes && !bits.ran_out && bits.count == kFrameBits) {
        std::vector<Start> starts;
        if (memory_.last_echo) starts.push_back(Start::kLastEcho);
        starts.push_back(Start::kOwnReading);
        if (known_control) starts.push_back(Start::kOpening);
        for (const Start start : starts) {
            if (start != Start::kLastEcho) {
                block = first_reading;
                bits = first_bits;
                end = first_end;
            }
            echo_passes(start);
            if (bits.ran_out || bits.confirmed) return bits;
        }
    }
    // Of the many readings less echoes, one may hold by chance: alone, it does not count.
    ReadingFacts facts;
    facts.holds = frame_holds(first_reading);
    facts.others_held = held.size() > 1;
    if (select_reading(facts) != Choice::kNotCounted) {
        block = held.front().block;
        bits = held.front().bits;
        end = held.front().end;
        bits.confirmed = true;
    }
    return bits;
}

Reading BlockReader::read_bits_by_steps(const ToneCorrelation& correlation, double sync_start,
                                        double search_cycles, const Opening& opening,
                                        bool known_control, ReceivedBlock& block, double& end,
                                        const Echo* echo) const {
    AmplitudeReading reading(correlation, nominal_low_cycle_, opening, echo);
    const Reading bits = reading.read(sync_start, search_cycles, known_control, block, end);
    block.leader_short = opening.leader_short;
    block.leader_samples =
        opening.leader_short ? opening.leader_samples : leader_samples(reading.low_cycle());
    block.start_samples = start_of(opening.tones_start, block.leader_samples);
    return bits;
}

namespace {

// The inverse filter of a single echo of `delay` samples and `gain`: y(t) = r(t) - g y(t - d),
// y before the start taken as 0. Returns the energy it leaves, least where it takes the echo off.
double inverse_filter(const std::vector<double>& heard, double delay, double gain,
                      std::vector<double>& y) {
    y.resize(heard.size());
    double left = 0;
    for (size_t n = 0; n < y.size(); ++n) {
        const double back = static_cast<double>(n) - delay;
        double echo = 0;
        if (back >= 0) {
            const auto k = static_cast<size_t>(back);
            const double fraction = back - static_cast<double>(k);
            echo = y[k] * (1 - fraction) + (k + 1 < n ? y[k + 1] * fraction : 0.0);
        }
        y[n] = heard[n] - gain * echo;
        left += y[n] * y[n];
    }
    return left;
}

// The least of f over [lo, hi] by a golden section search, and where it is (`at`).
template <typename F>
double least_of(const F& f, double lo, double hi, double& at) {
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
    double f1 = f(x1), f2 = f(x2);
    for (int step = 0; step < kGoldenSteps; ++step) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - ratio * (hi - lo);
            f1 = f(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + ratio * (hi - lo);
            f2 = f(x2);
        }
    }
    at = f1 < f2 ? x1 : x2;
    return std::min(f1, f2);
}

}  // namespace

bool BlockReader::echo_region(const ToneCorrelation& correlation, double tones_start, bool final,
                              bool& ran_out, EchoRegion& out) const {
    const double cycle = nominal_low_cycle_;
    const double longest = kEchoLongestS * rate_hz_;
    // From before the leader, so that the filter takes in all that may echo into the leader and
    // the tones; to where the longest block's longest echo ends, so that the echo's tail counts.
    const auto first =
        std::max(correlation.begin(),
                 static_cast<int64_t>(std::floor(tones_start - leader_samples(cycle) - longest)));
    auto last =
        static_cast<int64_t>(std::ceil(tones_start + kLongestBlockLowCycles * cycle + longest));
    if (last > correlation.end()) {
        ran_out = !final;
        if (ran_out) return false;
        last = correlation.end();
    }
    if (last - first < leader_samples(cycle)) return false;
    out.first = first;
    out.tones_start = tones_start;
    out.heard.resize(static_cast<size_t>(last - first + 1));
    for (size_t n = 0; n < out.heard.size(); ++n)
        out.heard[n] = correlation.sample(first + static_cast<int64_t>(n));
    return true;
}

bool BlockReader::estimate_single_echo(const ToneCorrelation& correlation, const EchoRegion& region,
                                       SingleEcho& echo) const {
    const double cycle = nominal_low_cycle_;
    const double longest = kEchoLongestS * rate_hz_;
    const double shortest = kEchoShortestCycles * cycle;
    const double tones_start = region.tones_start;
    const double tones_end = tones_start + kLongestBlockLowCycles * cycle;
    // The low tone's complex amplitude over each low cycle of the block, against itself `delay`
    // earlier. The direct sound's low bursts start in either of two phases as the bits before
    // them fall, so that, apart from the echo and data that repeats, their products average out;
    // an echo of delay d turns what is left at d by e^{-i w d}.
    std::vector<std::complex<double>> amplitudes;
    for (double a = tones_start; a + cycle <= tones_end; a += cycle)
        amplitudes.push_back(correlation.low(a, a + cycle));
    const auto against = [&](double delay) {
        std::complex<double> total = 0;
        double a = tones_start;
        for (const std::complex<double>& z : amplitudes) {
            total += z * std::conj(correlation.low(a - delay, a + cycle - delay));
            a += cycle;
        }
        return total;
    };
    // The strongest few peaks of that over the delays, each timed closely by its phase (up to
    // whole low cycles).
    std::vector<std::pair<double, double>> peaks;  // strength, delay
    {
        std::vector<double> strengths, delays;
        for (double d = shortest; d <= longest; d += kEchoCoarseStepCycles * cycle) {
            delays.push_back(d);
            strengths.push_back(std::abs(against(d)));
        }
        for (size_t k = 0; k < delays.size(); ++k)
            if ((k == 0 || strengths[k] > strengths[k - 1]) &&
                (k + 1 == delays.size() || strengths[k] >= strengths[k + 1]))
                peaks.emplace_back(strengths[k], delays[k]);
        std::sort(peaks.begin(), peaks.end(), std::greater<>());
        if (peaks.size() > kSingleEchoPeaks) peaks.resize(kSingleEchoPeaks);
    }
    const double omega = correlation.low_omega();
    const double turn = 2 * std::numbers::pi / omega;  // one low cycle
    std::vector<double> candidates;
    for (const auto& [strength, coarse] : peaks) {
        double best = -1, delay = coarse;
        for (double d = coarse - kEchoCoarseStepCycles * cycle;
             d <= coarse + kEchoCoarseStepCycles * cycle; d += kEchoFineStepCycles * cycle) {
            const double at = std::abs(against(d));
            if (at > best) {
                best = at;
                delay = d;
            }
        }
        delay +=
            std::remainder(-std::arg(against(delay)) - omega * delay, 2 * std::numbers::pi) / omega;
        for (int k = -kSingleEchoOtherCycles; k <= kSingleEchoOtherCycles; ++k)
            if (delay + k * turn >= shortest) candidates.push_back(delay + k * turn);
    }

    // Of those delays, with each one's gain found by a golden section search, the echo whose
    // inverse filter leaves the least energy: its tail after the tones and all. Its delay and
    // gain are then set closely by the same search, in turn.
    std::vector<double> y;
    const auto left = [&](double d, double g) { return inverse_filter(region.heard, d, g, y); };
    double least = std::numeric_limits<double>::infinity();
    for (const double d : candidates) {
        double g = 0;
        const double e = least_of([&](double x) { return left(d, x); }, 0, kSingleEchoMostGain, g);
        if (e < least) {
            least = e;
            echo = {d, g};
        }
    }
    if (!(least < std::numeric_limits<double>::infinity())) return false;
    const double reach = kSingleEchoDelayReachCycles * cycle;
    least_of([&](double x) { return left(x, echo.gain); }, echo.delay - reach, echo.delay + reach,
             echo.delay);
    least_of([&](double x) { return left(echo.delay, x); }, 0, kSingleEchoMostGain, echo.gain);
    return echo.gain >= kSingleEchoLeastGain;
}

bool BlockReader::read_less_single_echo(const EchoRegion& region, const SingleEcho& echo,
                                        ReceivedBlock& block) const {
    EchoRegion less = region;
    inverse_filter(region.heard, echo.delay, echo.gain, less.heard);
    return read_region_by_crossings(less, ReadBy::kLessEcho, block);
}

bool BlockReader::read_region_by_crossings(const EchoRegion& region, ReadBy by,
                                           ReceivedBlock& block) const {
    const std::vector<float> samples(region.heard.begin(), region.heard.end());
    // The tones less their echo are read as a recording of their own, by their zero crossings:
    // the readings by changes of tone, which read the control byte as a valid one, have had
    // their turn on the recording itself.
    ToneTracker tracker(rate_hz_);
    tracker.feed(samples);
    ReaderMemory memory;  // its own: a recording of one block
    BlockReader reader(
        rate_hz_, tracker.delay_samples(), memory,
        by == ReadBy::kEqualized ? Readings::kCrossingsAndChanges : Readings::kCrossings);
    reader.read(tracker.runs(), tracker.energy(), tracker.correlation(), true,
                static_cast<double>(samples.size()));
    const double shift = static_cast<double>(region.first);
    for (ReceivedBlock& found : reader.take_blocks()) {
        if (!frame_holds(found)) continue;
        // The block whose opening this is, not one before or after it. (An equalized region
        // holds that block alone, from before its leader: its opening may be found where the
        // bent one was not.)
        const double tones =
            found.edges[0] + shift - kPairLowCycles * found.speed * nominal_low_cycle_;
        const double reach = by == ReadBy::kEqualized
                                 ? leader_samples(nominal_low_cycle_) / 2
                                 : kOnsetSearchCycles * nominal_low_cycle_ + delay_samples_;
        if (std::abs(tones - region.tones_start) > reach) continue;
        block = found;
        block.read_by = by;
        block.start_samples += shift;
        for (double& edge : block.edges) edge += shift;
        return true;
    }
    return false;
}

Reading BlockReader::read_bits_by_changes_or_less_echo(const ToneCorrelation& correlation,
                                                       double sync_start, double search_cycles,
                                                       const Opening& opening, bool opening_heard,
                                                       bool final, ReceivedBlock& block,
                                                       double& end, bool& measured) const {
    measured = false;
    if (memory_.changes_failed_at != opening.tones_start) {
        const Reading bits = read_bits_by_changes(correlation, sync_start, search_cycles, opening,
                                                  opening_heard, block, end);
        if ((bits.ran_out && !final) || (bits.confirmed && frame_holds(block))) return bits;
        memory_.changes_failed_at = opening.tones_start;
        memory_.failed_reading.reset();
        if (bits.count == kFrameBits) memory_.failed_reading = block;
    }
    if (readings_ != Readings::kAll) return {};
    block = {};
    measured = true;
    Reading bits = read_bits_less_single_echo(correlation, opening, final, block, end);
    if (bits.confirmed || (bits.ran_out && !final) || !memory_.failed_reading) return bits;
    // Last, through an equalizer trained on the reading by changes that failed.
    Equalized equalized;
    if (!equalize_block(correlation, *memory_.failed_reading, rate_hz_, equalized)) return bits;
    EchoRegion region;
    region.first = equalized.first;
    region.tones_start = opening.tones_start;
    region.heard.assign(equalized.samples.begin(), equalized.samples.end());
    const bool eq_read = read_region_by_crossings(region, ReadBy::kEqualized, block);
    if (eq_read) {
        measured = false;  // its figures are the recording's, not the equalizer's
        end = block.edges[kFrameBits];
        bits.count = kFrameBits;
        bits.confirmed = true;
    }
    return bits;
}

Reading BlockReader::read_bits_less_single_echo(const ToneCorrelation& correlation,
                                                const Opening& opening, bool final,
                                                ReceivedBlock& block, double& end) const {
    Reading bits;
    bits.confirmed = false;
    EchoRegion region;
    if (!echo_region(correlation, opening.tones_start, final, bits.ran_out, region)) return bits;
    // The echo that let the last block be read first, for the room does not change between
    // blocks (and a block whose data repeats tells its echo apart from its repeats poorly);
    // then the block's own.
    bool read =
        memory_.last_single_echo && read_less_single_echo(region, *memory_.last_single_echo, block);
    if (!read) {
        SingleEcho echo;
        read = estimate_single_echo(correlation, region, echo) &&
               read_less_single_echo(region, echo, block);
        if (read) memory_.last_single_echo = echo;
    }
    if (read) {
        end = block.edges[kFrameBits];
        bits.count = kFrameBits;
        bits.confirmed = true;
    }
    return bits;
}

double BlockReader::start_of(double tones_start, double leader) const {
    return std::max(0.0, tones_start - delay_samples_ - leader);
}

}  // namespace decode
