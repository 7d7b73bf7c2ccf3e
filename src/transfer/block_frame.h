// The block frame of one screen: SYNC, CONTROL (0xD0 | n, +0x20 on the last block), the 168
// dots as 21 bytes (seven rows from the bottom, leftmost column in bit 7, a lit dot a 0), and
// the XOR checksum of bytes 1 to 22.
#pragma once

#include "editor.h"

inline constexpr std::uint8_t kControlBase = 0xD0;
inline constexpr std::uint8_t kLastBlockFlag = 0x20;
inline constexpr int kLastBlock = kScreens - 1;
inline constexpr int kFrameBytes = 24;

// Builds the frame of screen INDEX from CHAR_BUF: SCREEN_LOOP with BIT_SHIFT, CONTROL, CHECKSUM.
void build_frame(Editor& e);
// CHK_SUM := XOR of CONTROL and the 21 bytes of SCREEN_BYTE.
void CHECKSUM(Editor& e);
