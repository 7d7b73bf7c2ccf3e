#include "host/desktop/transfer_plan.h"

#include <algorithm>
#include <cstddef>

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
    for (d.INDEX = 0; d.INDEX < kScreens; ++d.INDEX) {
        build_frame(e);
        BUILD_WAVEFORM(e);
        lengths[d.INDEX] = static_cast<std::uint32_t>(d.DATA_LENGTH) + 1;
    }
    return lengths;
}

}  // namespace host::desktop
