#include "decode/changes_reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

#include "decode/amplitude_reading.h"
#include "decode/crossings_reading.h"
#include "decode/frame.h"
#include "decode/search_limits.h"
#include "decode/selector.h"
#include "decode/sent_sum.h"
#include "decode/signal_format.h"

namespace decode {

namespace {

// How many readings less the echoes found are made, and the first echo found from the sync and
// control bytes alone.
constexpr int kEchoPasses = 4;
constexpr int kOpeningBits = 16;  // the sync and control bytes
// The echo's delay by its phase: looked for in these steps, and taken when it leaves no more
// than this share of what the delay by the envelopes explained.
constexpr double kEchoPhaseStepCycles = 1.0 / 128;
constexpr double kPhaseDelayLeeway = 0.5;
// Another echo counts when it explains at least this share of what is left.
constexpr double kEchoLeastExplained = 0.1;

}  // namespace

ChangesReading::ChangesReading(double rate_hz, double delay_samples, std::optional<Echo>& last_echo,
                               EchoesFound* echoes_found)
    : rate_hz_(rate_hz),
      nominal_low_cycle_(kLowCycleSamples * rate_hz / kNominalRateHz),
      delay_samples_(delay_samples),
      last_echo_(last_echo),
      echoes_found_(echoes_found) {}

Reading ChangesReading::read_by_steps(const ToneCorrelation& correlation, double sync_start,
                                      double search_cycles, const Opening& opening,
                                      bool known_control, ReceivedBlock& block, double& end,
                                      const Echo* echo) const {
    AmplitudeReading reading(correlation, nominal_low_cycle_, opening, echo);
    const Reading bits = reading.read(sync_start, search_cycles, known_control, block, end);
    block.leader_short = opening.leader_short;
    block.leader_samples =
        opening.leader_short ? opening.leader_samples : leader_samples(reading.low_cycle());
    block.start_samples = block_start(opening.tones_start, delay_samples_, block.leader_samples);
    return bits;
}

SentBursts ChangesReading::sent_bursts(const ReceivedBlock& block) const {
    const double cycle = block.speed * nominal_low_cycle_;
    SentBursts bursts{};
    bursts[0] = block.edges[0] - kPairLowCycles * cycle;
    bursts[1] = block.edges[0] - kOpeningHighCycles / 2.0 * cycle;
    std::copy(block.edges.begin(), block.edges.end(), bursts.begin() + kLeadInBursts);
    return bursts;
}

bool ChangesReading::find_echo(const ToneCorrelation& correlation, const ReceivedBlock& block,
                               Echo& echo, int bit_count) const {
    const double cycle = block.speed * nominal_low_cycle_;
    const double nominal[2] = {correlation.low_omega(), correlation.high_omega()};
    const double heard[2] = {nominal[0] / block.speed, nominal[1] / block.speed};
    const SentBursts bursts = sent_bursts(block);
    const SentBurstSums<std::tuple_size_v<SentBursts>> sent(bursts, heard, nominal);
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
            w.direct = sent(tone, a, a + own);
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
                               : sent(tone, window.from - delays[k - 1], window.to - delays[k - 1]);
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
                sent(windows[w].tone, windows[w].from - best_delay, windows[w].to - best_delay);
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

bool ChangesReading::echo_of(const ToneCorrelation& correlation, const ReceivedBlock& block,
                             Echo& echo, int bit_count) const {
    if (!echoes_found_) return find_echo(correlation, block, echo, bit_count);
    // The echoes depend on the reading's bursts and the recording under them alone, which was all
    // in when the reading was made.
    for (const EchoesFound::Found& found : echoes_found_->found)
        if (found.edges == block.edges && found.speed == block.speed &&
            found.bit_count == bit_count) {
            if (found.echo) echo = *found.echo;
            return found.echo.has_value();
        }
    EchoesFound::Found found{block.edges, block.speed, bit_count, std::nullopt};
    if (find_echo(correlation, block, echo, bit_count)) found.echo = echo;
    echoes_found_->found.push_back(found);
    return found.echo.has_value();
}

Reading ChangesReading::read(const ToneCorrelation& correlation, double sync_start,
                             double search_cycles, const Opening& opening, bool opening_heard,
                             ReceivedBlock& block, double& end) const {
    // The control byte is read as one of the valid ones only after a quiet leader: without it,
    // a valid control byte read freely is what tells a block from tones that look like one.
    const bool known_control = opening_heard && opening.leader_quiet;
    if (echoes_found_ && echoes_found_->tones_start != opening.tones_start)
        *echoes_found_ = {opening.tones_start, {}};
    Reading bits =
        read_by_steps(correlation, sync_start, search_cycles, opening, known_control, block, end);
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
                echo = *last_echo_;
                echo.bursts = sent_bursts(block);
            } else if (!echo_of(correlation, block, echo, trusted_bits)) {
                return;
            }
            ReceivedBlock again;
            double again_end = 0;
            const Reading again_bits =
                read_by_steps(correlation, sync_start, search_cycles, opening, known_control, again,
                              again_end, &echo);
            if (again_bits.ran_out) {
                bits.ran_out = true;
                bits.needs_until = again_bits.needs_until;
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
                last_echo_ = echo;
                return;
            }
        }
    };
    // Last, for an opening heard (whose sync and control bytes are read as what they can be),
    // the first echo is the one that best explains those two bytes alone: a strong echo can bend
    // all that follows them too far for the whole reading to tell it.
    if (worth_echoes && !bits.ran_out && bits.count == kFrameBits) {
        std::vector<Start> starts;
        if (last_echo_) starts.push_back(Start::kLastEcho);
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

}  // namespace decode
