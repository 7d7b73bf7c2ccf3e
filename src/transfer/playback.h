// F8: the whole message to the sign as twelve blocks through the sound card, each block played
// by 8-bit single-cycle DMA on channel 1 at 11025 samples per second, Esc aborting.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "editor.h"

inline constexpr std::uint16_t kFirstDspBase = 0x220;
inline constexpr std::uint16_t kPortOffsetStep = 0x20;
inline constexpr std::uint16_t kLastPortOffset = 0x60;  // base 0x280
inline constexpr int kResetDelayReads = 400;
inline constexpr int kResetAnswerReads = 20000;
inline constexpr int kDspWriteReads = 65535;
inline constexpr std::uint16_t kSampleRateHz = 11025;   // 0x2B11
inline constexpr std::uint8_t kDmaChannel1Mode = 0x49;  // single, increment, no auto-init, read
inline constexpr std::uint8_t kMaskChannel1 = 0x05;
inline constexpr std::uint8_t kUnmaskChannel1 = 0x01;
inline constexpr std::uint8_t kEscScanCode = 0x01;

using BlockLengths = std::array<std::uint32_t, kScreens>;  // samples of blocks 0 to 11

Outcome F8_XFER(Editor& e);
// How many samples each block of a transfer of `message` plays, worked out by the transfer's
// own frame and waveform routines on a PC of their own, so that a host can show the time left.
BlockLengths block_lengths(std::span<const std::uint8_t, kColumns> message);
// Resets the DSP at the base in PORT_OFFSET; true when it answers 0xAA.
bool RESET_DSP(Editor& e);
// Sends one byte to the DSP, after at most 65535 reads of its write status.
void WRITE_2_DSP(Editor& e, std::uint8_t value);
// The physical address of `offset` in the data area: BUFFER_PAGE and LINEAR_ADDR. Returns
// whether DATA_LENGTH + 1 bytes from there stay in one 64 KiB page.
bool RECALC(Editor& e, std::uint16_t offset);
