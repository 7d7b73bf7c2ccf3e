/*
 * Validates a received frame and unpacks it: control_index and control_is_last read the control
 * byte, checksum_holds XORs the bytes after the first, and frame_image turns row-ordered image
 * bits into one byte per column.
 */
#include "decode/frame.h"

namespace decode {

namespace {
constexpr int kLastIndex = kBlockCount - 1;
constexpr int kBytesPerRow = kScreenColumns / 8;
}  // namespace

int control_index(uint8_t control) {
    const int index = control & 0x0F;
    if (index < kLastIndex && control == (kControlBase | index)) return index;
    // The flag is required with index 11 and refused with the others: 0xFB gives 11, while 0xDB
    // and 0xF3 both give -1.
    if (control == (kControlBase | kLastBlockFlag | kLastIndex)) return kLastIndex;
    return -1;
}

bool control_is_last(uint8_t control) {
    return control_index(control) == kLastIndex;
}

bool checksum_holds(const FrameBytes& frame) {
    uint8_t sum = 0;
    for (int i = 1; i < kFrameBytes; ++i) sum ^= frame[i];
    return sum == 0;
}

ScreenImage frame_image(const FrameBytes& frame, int bytes_received) {
    ScreenImage image;
    for (int row = 0; row < kDotRows; ++row) {
        const int dot_bit = kDotRows - 1 - row;  // frame row 0 is the bottom dot row
        for (int group = 0; group < kBytesPerRow; ++group) {
            const int at = kFirstImageByte + kBytesPerRow * row + group;
            // Bytes that did not arrive leave their dots unknown and unlit; with 3 bytes received,
            // only the bottom dots of columns 0 to 7 are known.
            if (at >= bytes_received) continue;
            for (int j = 0; j < 8; ++j) {
                const int column = 8 * group + j;
                const bool lit = ((frame[at] >> (7 - j)) & 1) == 0;
                image.known[column] |= 1 << dot_bit;
                if (lit) image.dots[column] |= 1 << dot_bit;
            }
        }
    }
    return image;
}

}  // namespace decode
