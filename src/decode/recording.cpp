/*
 * Grades each received frame and gathers the graded blocks into the sign, the list of missing
 * screens and the mean signal figures. check_block settles one block's status; the Recording
 * methods then work their answers out afresh on each call from the held blocks, starting from the
 * dropped_ members. drop_blocks folds the held blocks into those members, so answers stay the same
 * after the blocks are gone. sign_known is the base: missing, complete, sign_doubtful and sign all
 * rest on it.
 */
#include "decode/recording.h"

#include <algorithm>
#include <cmath>

namespace decode {

const char* status_text(BlockStatus status) {
    switch (status) {
        case BlockStatus::kOk:
            return "ok";
        case BlockStatus::kIncomplete:
            return "incomplete";
        case BlockStatus::kBadControl:
            return "bad control byte";
        case BlockStatus::kBadChecksum:
            return "bad checksum";
        case BlockStatus::kDoubtful:
            return "doubtful";
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new status is not handled.
    return "?";
}

DecodedBlock check_block(const FrameBytes& frame, int bytes_received, double start_s) {
    DecodedBlock block;
    block.frame = frame;
    block.bytes_received = bytes_received;
    block.start_s = start_s;
    block.image = frame_image(frame, bytes_received);
    // The control byte is the second one, so a shorter frame keeps index and control at -1.
    if (bytes_received >= 2) {
        block.control = frame[1];
        block.index = control_index(frame[1]);
        block.last = control_is_last(frame[1]);
    }
    block.checksum_ok = bytes_received == kFrameBytes && checksum_holds(frame);
    // The first failing test names the status: a frame cut short is incomplete whatever its
    // control byte. kOk therefore implies an index of 0 or more, which sign_known and sign use
    // unchecked. kDoubtful is not given here.
    if (bytes_received < kFrameBytes)
        block.status = BlockStatus::kIncomplete;
    else if (block.index < 0)
        block.status = BlockStatus::kBadControl;
    else if (!block.checksum_ok)
        block.status = BlockStatus::kBadChecksum;
    else
        block.status = BlockStatus::kOk;
    return block;
}

void Recording::drop_blocks() {
    // Doubtful columns are kept too, so that sign(true) can still show them later. These totals
    // read `blocks`, so clearing it must come last.
    dropped_sign_ = sign(true);
    dropped_known_ = sign_known();
    dropped_doubtful_ = sign_doubtful();
    dropped_ = blocks_found();
    for (const DecodedBlock& block : blocks) {
        const SignalFigures& f = block.signal;
        if (!f.measured) continue;
        // The first measured block sets the lowest SNR outright, since a minimum with the initial
        // 0 would hide a 12 dB block.
        dropped_lowest_snr_ =
            dropped_measured_ ? std::min(dropped_lowest_snr_, f.snr_db) : f.snr_db;
        ++dropped_measured_;
        dropped_power_ += std::pow(10, f.level_dbfs / 10);
        dropped_low_ += f.low_hz;
        dropped_high_ += f.high_hz;
        dropped_timing_ += f.timing_error_pct;
    }
    blocks.clear();
}

// Heard when there were long runs of both tones for at least this long each, and this share of
// the recording (noise makes a few, more in a longer recording).
constexpr double kCarrierToneS = 0.1;
constexpr double kCarrierToneShare = 0.003;

bool Recording::carrier_heard() const {
    // The share takes over from the fixed 0.1 s beyond about 33 s: a 100 s recording needs 0.3 s
    // of each tone.
    const double least = std::max(kCarrierToneS, kCarrierToneShare * duration_s);
    return blocks_found() > 0 || (hearing.low_tone_s >= least && hearing.high_tone_s >= least) ||
           weak_tone_db() != 0;
}

// One tone counts as too weak against the other from this far under it to this far (farther,
// it is not there at all), when the pair holds this share of the loudest stretch's power and is
// this near the sign's own tones.
constexpr double kWeakToneDb = 10, kMissingToneDb = 40;
constexpr double kWeakTonePairShare = 0.5;
constexpr double kWeakToneNearShare = 0.05;

double Recording::weak_tone_db() const {
    if (hearing.tone_pair_share < kWeakTonePairShare ||
        std::abs(hearing.tone_pair_hz[0] / kLowToneHz - 1) > kWeakToneNearShare)
        return 0;
    // Tones at -15 and -0.1 dB give +14.9, the low one being weaker; at -45 dB the gap passes 40
    // and 0 is returned.
    const double gap = hearing.tone_pair_db[1] - hearing.tone_pair_db[0];
    return std::abs(gap) >= kWeakToneDb && std::abs(gap) <= kMissingToneDb ? gap : 0;
}

SignalFigures Recording::signal() const {
    int count = dropped_measured_;
    double power = dropped_power_, low = dropped_low_, high = dropped_high_,
           timing = dropped_timing_, lowest_snr = dropped_lowest_snr_;
    for (const DecodedBlock& block : blocks) {
        const SignalFigures& f = block.signal;
        if (!f.measured) continue;
        lowest_snr = count ? std::min(lowest_snr, f.snr_db) : f.snr_db;
        ++count;
        power += std::pow(10, f.level_dbfs / 10);
        low += f.low_hz;
        high += f.high_hz;
        timing += f.timing_error_pct;
    }
    SignalFigures sum;
    if (count == 0) return sum;
    sum.measured = true;
    // Levels are averaged as power, not as dB: -10 and -20 dBFS give (0.1 + 0.01) / 2 = 0.055,
    // about -12.6 dBFS.
    sum.level_dbfs = 10 * std::log10(power / count);
    sum.low_hz = low / count;
    sum.high_hz = high / count;
    sum.timing_error_pct = timing / count;
    sum.snr_db = lowest_snr;
    return sum;
}

std::array<bool, kBlockCount> Recording::sign_known() const {
    std::array<bool, kBlockCount> known = dropped_known_;
    for (const DecodedBlock& block : blocks)
        if (block.status == BlockStatus::kOk) known[block.index] = true;
    return known;
}

bool Recording::complete() const {
    return missing().empty();
}

std::vector<int> Recording::missing() const {
    const auto known = sign_known();
    std::vector<int> indices;
    for (int i = 0; i < kBlockCount; ++i)
        if (!known[i]) indices.push_back(i);
    return indices;
}

std::array<bool, kBlockCount> Recording::sign_doubtful() const {
    std::array<bool, kBlockCount> doubtful = dropped_doubtful_;
    for (const DecodedBlock& block : blocks)
        if (block.status == BlockStatus::kDoubtful) doubtful[block.index] = true;
    const std::array<bool, kBlockCount> known = sign_known();
    // Done after all blocks are seen, so a good block clears the doubt whether it came before or
    // after the doubtful one.
    for (int i = 0; i < kBlockCount; ++i) doubtful[i] = doubtful[i] && !known[i];
    return doubtful;
}

SignColumns Recording::sign(bool with_doubtful) const {
    SignColumns columns = dropped_sign_;
    const std::array<bool, kBlockCount> known = sign_known();
    // A doubtful block's columns first, then every good one's over them; the dropped blocks'
    // doubtful columns are cleared unless asked for.
    for (const DecodedBlock& block : blocks) {
        // Skipping known screens also protects good columns that came from dropped blocks, which
        // the next loop would not write again.
        if (block.status != BlockStatus::kDoubtful || known[block.index]) continue;
        for (int c = 0; c < kScreenColumns; ++c)
            columns[block.index * kScreenColumns + c] = block.image.dots[c];
    }
    for (const DecodedBlock& block : blocks) {
        if (block.status != BlockStatus::kOk) continue;
        for (int c = 0; c < kScreenColumns; ++c)
            columns[block.index * kScreenColumns + c] = block.image.dots[c];
    }
    // This blanks the held doubtful blocks' columns as well, written by the first loop. Index 2,
    // for example, covers columns 48 to 71.
    if (!with_doubtful)
        for (int i = 0; i < kBlockCount; ++i)
            if (!known[i])
                for (int c = 0; c < kScreenColumns; ++c) columns[i * kScreenColumns + c] = 0;
    return columns;
}

}  // namespace decode
