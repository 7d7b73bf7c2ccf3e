/*
 * Runs the frame and waveform code for each block on a scratch machine to learn the block lengths,
 * then turns those lengths and the current position into seconds.
 */
#include "host/desktop/transfer_plan.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "editor.h"
#include "transfer/block_frame.h"
#include "transfer/waveform.h"

namespace host::desktop {

BlockLengths plan_transfer(const pc::Pc& pc, std::uint16_t data_segment) {
    const std::uint8_t* message =
        pc.memory().data() + pc::physical_address(data_segment, offsetof(DataArea, CHAR_BUF));
    // A PC of its own, so that nothing of the running one is touched.
    pc::Pc scratch(pc::PcConfig{.sound_card_base = std::nullopt}, pc::HostLinks{});
    DataArea& d = load_data_area(scratch.memory(), data_segment);
    std::copy_n(message, kColumns, d.CHAR_BUF);
    Editor e{scratch, d, data_segment};
    BlockLengths lengths{};
    // The loop counts in the data area's own INDEX, since the two builders receive nothing but `e`
    // to tell them the block.
    for (d.INDEX = 0; d.INDEX < kScreens; ++d.INDEX) {
        build_frame(e);
        BUILD_WAVEFORM(e);
        // DATA_LENGTH is one less than the sample count; widening it first does the addition in 32
        // bits.
        lengths[d.INDEX] = static_cast<std::uint32_t>(d.DATA_LENGTH) + 1;
    }
    return lengths;
}

TransferProgress transfer_progress(const BlockLengths& plan, int block_number,
                                   std::uint64_t left_in_block, unsigned rate_hz) {
    TransferProgress progress;
    progress.block = std::clamp(block_number, 1, kScreens);
    std::uint64_t left = left_in_block;
    // The 1-based block number is also the 0-based index of the following block: block 3 adds
    // plan[3] to plan[11], and block 12 adds nothing.
    for (int i = progress.block; i < kScreens; ++i) left += plan[i];
    progress.left_s = static_cast<double>(left) / rate_hz;
    progress.total_s =
        static_cast<double>(std::accumulate(plan.begin(), plan.end(), std::uint64_t{0})) / rate_hz;
    return progress;
}

}  // namespace host::desktop
