// How sure a reading of a block is. The block's checksum is the XOR of its bytes, so two wrong
// bits in the same place of two bytes leave it as it was: the frame nearest the one read that
// the checksum also passes differs from it in such a pair. Each bit's margin tells how much
// nearer the value read is than the other one (1 for a bit as sure as a block's typical bit);
// the block is as sure as its least sure such pair.
#pragma once

#include <array>

#include "decode/frame.h"

namespace decode {

using BitMargins = std::array<double, kFrameBits>;

// The least sum of margins of two bits in one place of two of the bytes after the sync byte,
// over the first `bits` bits; a large value when fewer than two such bytes were read.
double weakest_pair(const BitMargins& margins, int bits);

}  // namespace decode
