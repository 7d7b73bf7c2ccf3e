// The FSK waveform of one block: behind the constant leader and lead-in burst, every bit of the
// frame as a tone burst whose length is the bit (low tone for bits 7, 5, 3, 1 and high tone for
// bits 6, 4, 2, 0), then the closing burst and the silence tail. Every burst is a copy of a
// one-cycle table; no sample is computed.
#pragma once

#include <cstdint>

#include "editor.h"

inline constexpr std::uint8_t LOW_F[16] = {127, 173, 211, 237, 246, 237, 211, 173,
                                           128, 82,  44,  18,  9,   18,  44,  82};
inline constexpr std::uint8_t HIGH_F[8] = {127, 211, 246, 211, 128, 44, 9, 44};
inline constexpr std::uint8_t RAMP_DN[88] = {
    127, 172, 210, 236, 245, 236, 210, 172, 128, 82, 44, 18, 9,  18, 44, 82,  //
    127, 172, 210, 236, 245, 236, 210, 172, 128, 82, 44, 18, 10, 19, 44, 82,  //
    127, 172, 209, 235, 243, 234, 209, 171, 128, 83, 46, 21, 13, 22, 47, 84,  //
    127, 170, 206, 230, 238, 229, 204, 169, 128, 86, 52, 29, 22, 31, 54, 88,  //
    127, 196, 224, 195, 128, 60,  35,  63,                                    //
    127, 188, 211, 184, 128, 74,  55,  79,                                    //
    127, 169, 182, 162, 128, 102, 99,  115};
inline constexpr std::uint8_t kSilence = 0x7F;
inline constexpr int kSilenceTail = 512;
inline constexpr int kLowCyclesFor[2] = {2, 4};   // first bit of a pair: 0, 1
inline constexpr int kHighCyclesFor[2] = {3, 6};  // second bit of a pair: 0, 1

// Writes FSK_DATA for the frame SYNC..CHK_SUM and sets DATA_LENGTH, the transfer count (the
// bytes from the first of BUFFER to the end of the silence tail, minus 2).
void BUILD_WAVEFORM(Editor& e);
