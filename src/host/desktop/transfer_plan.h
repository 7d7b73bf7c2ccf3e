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

}  // namespace host::desktop
