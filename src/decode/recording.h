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
    double start_s = 0;  // where its leader starts
    double speed = 1;    // measured tone period against the nominal one
    int bytes_received = 0;
    FrameBytes frame{};
    ScreenImage image;
    BlockStatus status = BlockStatus::kIncomplete;
};

// Fills in the checks and the image of a block from its received frame bytes.
DecodedBlock check_block(const FrameBytes& frame, int bytes_received, double start_s);

using SignColumns = std::array<uint8_t, kSignColumns>;

struct Recording {
    double rate_hz = 0;
    double duration_s = 0;
    std::string problem;  // set when the recording cannot carry the signal at all
    std::vector<DecodedBlock> blocks;

    // Each index 0 to 11 has a good block.
    bool complete() const;
    // The indices 0 to 11 with no good block.
    std::vector<int> missing() const;
    // The sign's 288 columns from the good blocks (a later block of an index wins); screens
    // without one are blank and left out of sign_known().
    SignColumns sign() const;
    std::array<bool, kBlockCount> sign_known() const;
};

}  // namespace decode
