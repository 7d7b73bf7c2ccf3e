// What a recording holds: the blocks found in it, each checked, and the sign they make up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/frame.h"
#include "decode/signal_format.h"

namespace decode {

enum class BlockStatus {
    kOk,
    kIncomplete,   // the tones stop or break before the 24th byte
    kBadControl,   // not 0xD0 to 0xDA or 0xFB
    kBadChecksum,  // XOR of bytes 1 to 23 is not 0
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

struct Recording {
    double rate_hz = 0;
    int channels = 1;
    int channel = 1;  // the one decoded, 1-based
    double duration_s = 0;
    std::string problem;  // set when the recording cannot carry the signal at all
    std::vector<Damage> damage;
    std::vector<DecodedBlock> blocks;  // in the order they were sent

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
    // without one are blank and left out of sign_known().
    SignColumns sign() const;
    std::array<bool, kBlockCount> sign_known() const;

  private:
    int dropped_ = 0;
    SignColumns dropped_sign_{};
    std::array<bool, kBlockCount> dropped_known_{};
};

}  // namespace decode
