// What the stages of the block reader hand each other: a block as received, how far a reading
// of its bits got, and the echoes a reading was taken less of.
#pragma once

#include <array>
#include <complex>
#include <limits>
#include <optional>
#include <vector>

#include "decode/confidence.h"
#include "decode/equalizer_filter.h"
#include "decode/frame.h"
#include "decode/recording.h"

namespace decode {

struct ReceivedBlock {
    double start_samples = 0;  // first sample of the leader, in samples of the recording
    FrameBytes frame{};
    int bytes_received = 0;  // whole bytes read; 24 for a complete block
    // Where each burst read starts in the input, and where the last one ends (edges[bits]).
    std::array<double, kFrameBits + 1> edges{};
    double speed = 1;  // measured tone period over the nominal one (rate and speed error)
    // The quiet before the tones, up to the full leader; leader_short when it is less than the
    // full leader (cut by the start of the recording, or not quiet for all of it).
    double leader_samples = 0;
    bool leader_short = false;
    SignalFigures signal;
    // How sure the reading's least sure bit was: for a reading by changes of tone, its margin
    // between the two values against the median bit's; for a reading by crossings, how far its
    // burst's length is from the length between the two values, against the nominal distance.
    double weakest_bit = 1;
    BitMargins margins{};  // each bit's, as weakest_bit measures it
    ReadBy read_by = ReadBy::kCrossings;
    // For a frame that holds, how much better it explains the recording than the frames its
    // checksum cannot tell from it (see frame_certainty).
    // Infinite when it was not weighed (a clear reading by crossings).
    double certainty = std::numeric_limits<double>::infinity();
};

// Whether a frame was read whole with its sync byte, a valid control byte and its checksum
// holding.
inline bool frame_holds(const ReceivedBlock& block) {
    return block.bytes_received == kFrameBytes && block.frame[0] == kSyncByte &&
           control_index(block.frame[1]) >= 0 && checksum_holds(block.frame);
}

// How far one reading of a block's bits got.
struct Reading {
    int count = 0;
    bool ran_out = false;  // stopped only because the runs ended
    // With ran_out, for a reading by changes of tone: how far the recording must reach (in
    // samples) before the same reading can end otherwise. Made again sooner, it runs out again.
    double needs_until = 0;
    bool confirmed = true;  // a reading by changes of tone that another reading bore out
};

// The echoes of the tones: how late each comes, its gain for each tone (with its phase, in the
// units of SentBurstSums), and the bursts they are echoes of, as a reading found them.
inline constexpr int kMaxEchoes = 3;
// The bursts as sent, by where each starts and where the last ends: the lead-in burst's two (a
// low one and a high one, known from the sync byte's start) and then the frame's bits, so that
// an echo of the lead-in that falls on the first bytes is taken off as well.
inline constexpr int kLeadInBursts = 2;
using SentBursts = std::array<double, kLeadInBursts + kFrameBits + 1>;
struct Echo {
    int count = 0;
    std::array<double, kMaxEchoes> delays{};
    std::array<std::array<std::complex<double>, 2>, kMaxEchoes> gains{};
    SentBursts bursts{};
};

// A block's single strongest echo, taken off by its inverse filter: y(t) = r(t) - g y(t - d).
struct SingleEcho {
    double delay = 0;  // samples
    double gain = 0;
};

// The echoes found in the readings of one block by changes of tone, by the reading each was found
// in. A reading that runs out is made again as more of a live input comes in, and its readings
// up to there are the same: their echoes are not looked for again.
struct EchoesFound {
    double tones_start = -1;  // the block's
    struct Found {
        std::array<double, kFrameBits + 1> edges{};  // the reading's
        double speed = 0;
        int bit_count = 0;         // of its bits trusted
        std::optional<Echo> echo;  // none when none was found
    };
    std::vector<Found> found;
};

// What the reader keeps from block to block of one transfer, for the room does not change
// between blocks: the echoes and the equalizer that let the last block be read, and the block
// whose reading by changes of tone last failed (not read so again while the region of its echo
// comes in). The decoder owns it and hands it to its reader.
struct ReaderMemory {
    std::optional<Echo> last_echo;
    std::optional<SingleEcho> last_single_echo;
    double changes_failed_at = -1;  // where that block's tones start
    // That block's reading by changes, when it read all 24 bytes: what its equalizer is trained
    // on.
    std::optional<ReceivedBlock> failed_reading;
    // The block whose recording less its echo was read before all its echo's region was in
    // (where its tones start): it is not read so early again.
    double less_echo_early_at = -1;
    // The reading by changes of tone that last ran out (where its block's tones start and its
    // sync byte was looked for from): not made again until the recording reaches `until`.
    struct ChangesWait {
        double tones_start = -1;
        double sync_start = -1;
        double until = 0;
    } changes_wait;
    EchoesFound echoes_found;
    // The equalizer's filter that let the last block be read, tried first on the next.
    std::optional<EqualizerFilter> last_filter;
    // Where the last block kept whose frame held ends (its last burst; -1 when none, or when it
    // was the transfer's last), and the last such end after which the next block was looked
    // for through that filter.
    double last_block_end = -1;
    double next_looked_for_after = -1;
    // A block whose tones were found but that no reading gave and none kept (where its tones
    // start; -1 for none). Its samples are held until the next block is kept: when that one is
    // read through the equalizer, its filter may read this one too.
    double missed_at = -1;
};

}  // namespace decode
