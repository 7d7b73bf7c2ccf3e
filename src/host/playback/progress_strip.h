// The strip below the EGA picture that shows a transfer's progress: which block of twelve plays,
// a bar, and the time left, in the PC's own 8x14 characters and EGA colours; then how the
// transfer ended, until the next key. Blank otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/playback/transfer_plan.h"

namespace host::playback {

inline constexpr int kStripHeight = 20;  // rows of the progress strip at scale 1

// The strip's text, e.g. "BLOCK  3 OF 12" and "0:09 LEFT".
std::string strip_block_text(const TransferProgress& progress);
std::string strip_time_text(const TransferProgress& progress);
// "SENT", "ABORTED AT BLOCK 3 OF 12", or with a lost output
// "NO SOUND OUTPUT - ABORTED AT BLOCK 3 OF 12, BLOCKS 1-2 SENT".
std::string strip_outcome_text(const TransferOutcome& outcome);
// "NO BLOCK", "BLOCK 1" or "BLOCKS 1-5": the blocks that were sent whole, first to last.
std::string blocks_sent_text(int sent);

// The strip as 640 x kStripHeight EGA colour indexes; all black without a transfer.
std::vector<std::uint8_t> draw_progress_strip(const std::optional<TransferProgress>& progress);
// The strip that says how a transfer ended.
std::vector<std::uint8_t> draw_outcome_strip(const TransferOutcome& outcome);

}  // namespace host::playback
