// Reading a received block frame: control byte, checksum and the screen's 24 columns of dots.
#pragma once

#include <array>
#include <cstdint>

#include "decode/signal_format.h"

namespace decode {

using FrameBytes = std::array<uint8_t, kFrameBytes>;
// One byte per screen column: bits 0 (top) to 6 (bottom) set for lit dots.
using ScreenColumns = std::array<uint8_t, kScreenColumns>;

// The block index a control byte names, or -1 when it is not a valid control byte
// (0xD0 to 0xDA for blocks 0 to 10, 0xFB for the last block 11).
int control_index(uint8_t control);

// Whether a valid control byte carries the last-block flag.
bool control_is_last(uint8_t control);

// Whether the XOR of bytes 1 to 23 is 0, i.e. the checksum byte matches.
bool checksum_holds(const FrameBytes& frame);

struct ScreenImage {
    ScreenColumns dots{};   // lit dots
    ScreenColumns known{};  // dots whose frame byte was received
};

// Unpacks the image bytes of a frame of which the first bytes_received bytes arrived.
// Frame rows run from the bottom dot row up, three bytes each, leftmost column in bit 7,
// and a lit dot is a 0 bit.
ScreenImage frame_image(const FrameBytes& frame, int bytes_received);

}  // namespace decode
