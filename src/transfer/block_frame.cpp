#include "transfer/block_frame.h"

void CHECKSUM(Editor& e) {
    DataArea& d = e.d;
    std::uint8_t sum = d.CONTROL;
    for (std::uint8_t byte : d.SCREEN_BYTE) sum ^= byte;
    d.CHK_SUM = sum;
}

namespace {

// Transposes an 8x8 bit matrix, row i in byte 7 - i of `rows` (row 0 the most significant byte,
// leftmost bit the most significant), so that byte 7 - j of the result is column j.
constexpr std::uint64_t transpose_8x8(std::uint64_t rows) {
    std::uint64_t t = (rows ^ (rows >> 7)) & 0x00AA00AA00AA00AAull;
    rows ^= t ^ (t << 7);
    t = (rows ^ (rows >> 14)) & 0x0000CCCC0000CCCCull;
    rows ^= t ^ (t << 14);
    t = (rows ^ (rows >> 28)) & 0x00000000F0F0F0F0ull;
    rows ^= t ^ (t << 28);
    return rows;
}

}  // namespace

void build_frame(Editor& e) {
    DataArea& d = e.d;
    const int n = d.INDEX;
    // SCREEN_LOOP with BIT_SHIFT: frame row r takes dot bit 6 - r of each column, inverted, the
    // column of a group of eight in bit 7 - its place in the group; every bit of a row byte comes
    // from the group, so nothing of its previous content survives. A group is one bit-matrix
    // transpose of its eight columns, each inverted with its marker shifted out (inverted dots
    // 6..0 in bits 7..1). COUNT is left at 24, as the loop leaves it.
    for (int group = 0; group < kScreenColumns / 8; ++group) {
        std::uint64_t columns = 0;
        for (int j = 0; j < 8; ++j) {
            const std::uint8_t column = d.CHAR_BUF[kScreenColumns * n + 8 * group + j];
            const auto work = static_cast<std::uint8_t>((column ^ 0xFF) << 1);
            columns |= static_cast<std::uint64_t>(work) << (56 - 8 * j);
        }
        const std::uint64_t rows = transpose_8x8(columns);
        for (int row = 0; row < 7; ++row)
            d.SCREEN_BYTE[3 * row + group] = static_cast<std::uint8_t>(rows >> (56 - 8 * row));
    }
    d.COUNT = kScreenColumns;
    d.CONTROL = static_cast<std::uint8_t>(n | kControlBase);
    if (n == kLastBlock) d.CONTROL |= kLastBlockFlag;
    CHECKSUM(e);
}
