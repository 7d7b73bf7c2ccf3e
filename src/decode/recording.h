// What a recording holds: the blocks found in it, each checked, and the sign they make up.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "decode/frame.h"
#include "decode/signal_format.h"

namespace decode {

// What the receiver measured of a block's signal, for a user debugging the audio path.
struct SignalFigures {
    bool measured = false;  // false when too little of the block was read to measure
    double level_dbfs = 0;  // RMS of the tones against full scale (a full-scale sine is -3)
    double low_hz = 0;      // the two tones as heard
    double high_hz = 0;
    double timing_error_pct = 0;  // bit lengths against the nominal ones; + is slow
    double snr_db = 0;  // tones against the noise in a 5.5 kHz band (the signal's own band)
};

// Which reading of a block counted.
enum class ReadBy {
    kCrossings,  // the lengths of its bursts between zero crossings
    kChanges,    // where each tone's complex amplitude steps, perhaps less echoes
    kLessEcho,   // the recording less its single strongest echo, by its zero crossings
    kEqualized,  // the recording through an equalizer trained on the block, by its crossings
};

enum class BlockStatus {
    kOk,
    kIncomplete,   // the tones stop or break before the 24th byte
    kBadControl,   // not 0xD0 to 0xDA or 0xFB
    kBadChecksum,  // XOR of bytes 1 to 23 is not 0
    kDoubtful,     // the checksum holds, but the reading is not sure of every bit
};

const char* status_text(BlockStatus status);

struct DecodedBlock {
    int index = -1;    // from the control byte; -1 when it is missing or not valid
    int control = -1;  // the control byte, -1 when it was not received
    bool last = false;
    bool checksum_ok = false;
    double start_s = 0;         // where its leader starts
    double speed = 1;           // measured tone period against the nominal one
    double leader_s = 0;        // the quiet before its tones, up to a full leader
    bool leader_short = false;  // less than a full leader: cut off, or not quiet throughout
    SignalFigures signal;
    // How the block was read (see ReceivedBlock).
    ReadBy read_by = ReadBy::kCrossings;
    // How much better the frame explains the recording than the frames its checksum cannot
    // tell from it, in standard deviations of what is left unexplained; infinite when the
    // reading was clear enough not to need weighing.
    double certainty = std::numeric_limits<double>::infinity();
    int bytes_received = 0;
    FrameBytes frame{};
    ScreenImage image;
    BlockStatus status = BlockStatus::kIncomplete;
};

// Fills in the checks and the image of a block from its received frame bytes.
DecodedBlock check_block(const FrameBytes& frame, int bytes_received, double start_s);

using SignColumns = std::array<uint8_t, kSignColumns>;

// A stretch of the input that could not be read (a damaged file).
struct Damage {
    double at_s = 0;
    double lost_s = 0;  // how much was skipped; -1 when nothing after it could be read
    std::string what;   // what is wrong there, in a few words
};

// What was heard over the whole input, whether or not any block was in it.
struct Hearing {
    double loudest_dbfs = -120;        // RMS of the loudest tenth of a second
    std::vector<double> strongest_hz;  // the strongest frequencies of that stretch, strongest first
    // The two tones an octave apart that hold the most of that stretch's power, and the share
    // they hold (0 to 1); 0 when not looked for.
    std::array<double, 2> tone_pair_hz{};
    double tone_pair_share = 0;
    // Each tone's part of that stretch's power, in dB (0 for all of it).
    std::array<double, 2> tone_pair_db{-300, -300};
    double low_tone_s = 0;  // time heard in long runs of steady low tone, and of high tone
    double high_tone_s = 0;
    double low_heard_hz = 0;  // their frequencies, 0 when not heard
    double high_heard_hz = 0;
};

struct Recording {
    double rate_hz = 0;
    int channels = 1;
    int channel = 1;  // the one decoded, 1-based
    double duration_s = 0;
    std::string problem;  // set when the recording cannot carry the signal at all
    std::vector<Damage> damage;
    std::vector<DecodedBlock> blocks;  // in the order they were sent
    Hearing hearing;

    // Whether the tones were heard at all (false: no signal found).
    bool carrier_heard() const;
    // With no good block, how far one tone of the pair that holds the loudest stretch is under
    // the other (in dB, + when the low tone is the weaker), when that is what keeps the tones
    // from being read; 0 when the two are near each other's level or not the tones at all.
    double weak_tone_db() const;
    // The figures of the blocks found, summed up: mean level (of power), mean tones, mean timing
    // error, the lowest SNR. Not measured when no block was.
    SignalFigures signal() const;

    void add(const DecodedBlock& block) { blocks.push_back(block); }
    // Lets go of the blocks held in `blocks`, as a long stream does once they are shown; the
    // sign, the counts and what is missing still include them.
    void drop_blocks();
    // Every block found, the dropped ones too.
    int blocks_found() const { return dropped_ + static_cast<int>(blocks.size()); }

    // Each index 0 to 11 has a good block.
    bool complete() const;
    // The indices 0 to 11 with no good block.
    std::vector<int> missing() const;
    // The sign's 288 columns from the good blocks (a later block of an index wins); screens
    // without one are blank and left out of sign_known(). With `with_doubtful`, a screen with no
    // good block but a doubtful one shows the doubtful one's columns.
    SignColumns sign(bool with_doubtful = false) const;
    std::array<bool, kBlockCount> sign_known() const;
    // The screens with no good block but a doubtful one.
    std::array<bool, kBlockCount> sign_doubtful() const;

  private:
    int dropped_ = 0;
    // Sums of the figures of the dropped blocks, so that signal() still includes them.
    int dropped_measured_ = 0;
    double dropped_power_ = 0, dropped_low_ = 0, dropped_high_ = 0, dropped_timing_ = 0;
    double dropped_lowest_snr_ = 0;
    SignColumns dropped_sign_{};
    std::array<bool, kBlockCount> dropped_known_{};
    std::array<bool, kBlockCount> dropped_doubtful_{};
};

}  // namespace decode
