/*
 * Works out the time left and the total time of a transfer from its block lengths; rate_hz must
 * not be 0.
 */
#include "host/playback/transfer_plan.h"

#include <algorithm>
#include <numeric>

namespace host::playback {

TransferProgress transfer_progress(const BlockLengths& plan, int block_number,
                                   std::uint64_t left_in_block, unsigned rate_hz) {
    TransferProgress progress;
    progress.block = std::clamp(block_number, 1, kScreens);
    std::uint64_t left = left_in_block;
    // Block numbers start at 1 but plan at 0, so plan[progress.block] is already the next block.
    for (int i = progress.block; i < kScreens; ++i) left += plan[i];
    progress.left_s = static_cast<double>(left) / rate_hz;
    progress.total_s =
        static_cast<double>(std::accumulate(plan.begin(), plan.end(), std::uint64_t{0})) / rate_hz;
    return progress;
}

}  // namespace host::playback
