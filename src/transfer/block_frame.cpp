#include "transfer/block_frame.h"

void CHECKSUM(Editor& e) {
    DataArea& d = e.d;
    std::uint8_t sum = d.CONTROL;
    for (std::uint8_t byte : d.SCREEN_BYTE) sum ^= byte;
    d.CHK_SUM = sum;
}

void build_frame(Editor& e) {
    DataArea& d = e.d;
    const int n = d.INDEX;
    // SCREEN_LOOP: every byte of a frame row is shifted once per column of its group of eight,
    // so nothing of its previous content survives. COUNT is counted in a register and left at
    // 24, as the loop leaves it: in the data area it would be reloaded after every byte stored.
    for (int count = 0; count < kScreenColumns; ++count) {
        // The inverted column, its marker shifted out: inverted dots 6..0 in bits 7..1.
        std::uint8_t work =
            static_cast<std::uint8_t>((d.CHAR_BUF[kScreenColumns * n + count] ^ 0xFF) << 1);
        for (int row = 0; row < 7; ++row) {  // BIT_SHIFT: frame row r takes dot bit 6 - r
            std::uint8_t& b = d.SCREEN_BYTE[3 * row + count / 8];
            b = static_cast<std::uint8_t>((b << 1) | (work >> 7));
            work = static_cast<std::uint8_t>(work << 1);
        }
    }
    d.COUNT = kScreenColumns;
    d.CONTROL = static_cast<std::uint8_t>(n | kControlBase);
    if (n == kLastBlock) d.CONTROL |= kLastBlockFlag;
    CHECKSUM(e);
}
