// The sign's audio format as the receiver sees it: nominal rate, tone cycles, block layout.
#pragma once

#include <cstdint>

namespace decode {

// Samples are sent at this rate; every length below is counted in its samples.
inline constexpr double kNominalRateHz = 11025.0;

inline constexpr int kLowCycleSamples = 16;  // 689.0625 Hz
inline constexpr int kHighCycleSamples = 8;  // 1378.125 Hz
inline constexpr double kLowToneHz = kNominalRateHz / kLowCycleSamples;

// A bit is one burst: low tone 2 or 4 cycles, high tone 3 or 6 cycles for 0 or 1.
inline constexpr int kLowZeroCycles = 2;
inline constexpr int kLowOneCycles = 4;
inline constexpr int kHighZeroCycles = 3;
inline constexpr int kHighOneCycles = 6;

inline constexpr int kLeaderSamples = 2048;  // constant level in front of every block's tones
// After a block's last bit, a closing burst this long and then silence this long; the next
// block's leader follows.
inline constexpr int kClosingSamples = 88;
inline constexpr int kSilenceAfterSamples = 512;

inline constexpr int kFrameBytes = 24;
inline constexpr int kFrameBits = kFrameBytes * 8;
inline constexpr int kImageBytes = 21;
inline constexpr int kFirstImageByte = 2;
inline constexpr int kChecksumByte = 23;
inline constexpr uint8_t kSyncByte = 0xAA;
inline constexpr uint8_t kControlBase = 0xD0;
inline constexpr uint8_t kLastBlockFlag = 0x20;

inline constexpr int kBlockCount = 12;
inline constexpr int kScreenColumns = 24;
inline constexpr int kSignColumns = kBlockCount * kScreenColumns;
inline constexpr int kDotRows = 7;

}  // namespace decode
