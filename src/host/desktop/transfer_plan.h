// How long each block of a transfer of the current message plays, worked out by the transfer's
// own frame and waveform code on a scratch copy, so the progress strip can show the time left.
#pragma once

#include <array>
#include <cstdint>

#include "data_area.h"
#include "pc/pc.h"

namespace host::desktop {

using BlockLengths = std::array<std::uint32_t, kScreens>;  // samples of blocks 0 to 11

// The samples each block plays for the message in the data area of `pc` at `data_segment`.
BlockLengths plan_transfer(const pc::Pc& pc, std::uint16_t data_segment);

// A transfer as the progress strip shows it.
struct TransferProgress {
    int block = 0;  // 1 to 12: the block playing or about to play
    int blocks = kScreens;
    double left_s = 0;   // until the output has taken the last block
    double total_s = 0;  // of all twelve blocks
};

// How a transfer ended, as the strip shows it until the next key.
struct TransferOutcome {
    bool sent = false;  // all twelve blocks played; otherwise aborted
    int block = 0;      // the block playing when it ended, 1 to 12
};

// The progress of a transfer of `plan` at `rate_hz` while block `block_number` (1-based) has
// `left_in_block` samples still to be heard.
TransferProgress transfer_progress(const BlockLengths& plan, int block_number,
                                   std::uint64_t left_in_block, unsigned rate_hz);

}  // namespace host::desktop
