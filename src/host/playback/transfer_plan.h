// A transfer of the current message as the progress strip shows it: how far it has got and how
// it ended. The samples each block plays come from the transfer's own block_lengths().
#pragma once

#include <cstdint>

#include "data_area.h"
#include "transfer/playback.h"

namespace host::playback {

using BlockLengths = ::BlockLengths;  // samples of blocks 0 to 11

// A transfer as the progress strip shows it.
struct TransferProgress {
    int block = 0;  // 1 to 12: the block playing or about to play
    int blocks = kScreens;
    double left_s = 0;   // until the output has taken the last block
    double total_s = 0;  // of all twelve blocks
};

// How a transfer ended, as the strip shows it until the next key.
struct TransferOutcome {
    bool sent = false;         // all twelve blocks played; otherwise aborted
    int block = 0;             // the block playing when it ended, 1 to 12
    bool output_lost = false;  // aborted because the sound output went away
};

// The progress of a transfer of `plan` at `rate_hz` while block `block_number` (1-based) has
// `left_in_block` samples still to be heard.
TransferProgress transfer_progress(const BlockLengths& plan, int block_number,
                                   std::uint64_t left_in_block, unsigned rate_hz);

}  // namespace host::playback
