#include "pc/video_bios.h"

#include <algorithm>
#include <cstring>

#include "pc/rom_font.h"

namespace pc {

namespace {

// For each glyph row, its eight pixels as bytes: 0xFF where the bit is set, leftmost pixel
// first. A cell row is then drawn as one 8-byte operation.
using CellRowMask = std::array<std::uint8_t, kCellWidth>;
constexpr std::array<CellRowMask, 256> kCellRowMasks = [] {
    std::array<CellRowMask, 256> masks{};
    for (int bits = 0; bits < 256; ++bits)
        for (int gx = 0; gx < kCellWidth; ++gx)
            masks[bits][gx] = (bits & (0x80 >> gx)) ? 0xFF : 0x00;
    return masks;
}();

}  // namespace

VideoBios::VideoBios(std::uint8_t boot_mode) : mode_(boot_mode) {
    for (Page& page : pages_) page.assign(kPagePixels, Pixel{0});
}

void VideoBios::set_mode(std::uint8_t mode) {
    mode_ = mode;
    for (int page = 0; page < kPageCount; ++page) {
        std::fill(pages_[page].begin(), pages_[page].end(), Pixel{0});
        mark_dirty(page, 0, kScreenHeight);
    }
    shown_page_ = 0;
}

void VideoBios::load_rom_font_8x14(std::uint8_t rows) {
    // Only the 8x14 set exists in this adapter, in 25 rows: nothing changes.
    (void)rows;
}

void VideoBios::select_page(std::uint8_t page) {
    if (page < kPageCount) shown_page_ = page;
}

void VideoBios::scroll_down(std::uint8_t lines, std::uint8_t fill, int top_row, int left_col,
                            int bottom_row, int right_col) {
    Page& page = pages_[shown_page_];
    top_row = std::clamp(top_row, 0, kTextRows - 1);
    bottom_row = std::clamp(bottom_row, top_row, kTextRows - 1);
    left_col = std::clamp(left_col, 0, kTextColumns - 1);
    right_col = std::clamp(right_col, left_col, kTextColumns - 1);
    const int window_rows = bottom_row - top_row + 1;
    // Lines 0 (or more than the window holds) blank the whole window, as the BIOS does.
    const int shift = (lines == 0 || lines > window_rows) ? window_rows : lines;
    const int x0 = left_col * kCellWidth;
    const int width = (right_col - left_col + 1) * kCellWidth;
    const int top_y = top_row * kCellHeight;
    const int bottom_y = (bottom_row + 1) * kCellHeight;  // exclusive
    const int shift_y = shift * kCellHeight;
    mark_dirty(shown_page_, top_y, bottom_y);
    for (int y = bottom_y - 1; y >= top_y; --y) {
        Pixel* dst = &page[static_cast<std::size_t>(y) * kScreenWidth + x0];
        if (y - shift_y >= top_y) {
            const Pixel* src = &page[static_cast<std::size_t>(y - shift_y) * kScreenWidth + x0];
            std::copy(src, src + width, dst);
        } else {
            std::fill(dst, dst + width, Pixel{static_cast<std::uint8_t>(fill & kColourMask)});
        }
    }
}

void VideoBios::write_string(std::uint8_t attribute, std::uint8_t page_index, int row, int col,
                             std::span<const std::uint8_t> text) {
    if (page_index >= kPageCount) return;
    int marked_row = -1;  // the text row whose pixel rows are marked dirty, once for its cells
    for (std::uint8_t code : text) {
        if (row != marked_row && row >= 0 && row < kTextRows && col >= 0 && col < kTextColumns) {
            mark_dirty(page_index, row * kCellHeight, (row + 1) * kCellHeight);
            marked_row = row;
        }
        draw_character(attribute, page_index, row, col, code);
        if (++col == kTextColumns) {
            col = 0;
            if (++row == kTextRows) {
                // The position advanced past the last cell of the page: scroll up one row.
                scroll_up_one_row(page_index);
                row = kTextRows - 1;
            }
        }
    }
}

void VideoBios::draw_character(std::uint8_t attribute, int page, int row, int col,
                               std::uint8_t code) {
    if (row < 0 || row >= kTextRows || col < 0 || col >= kTextColumns) return;
    const RomGlyph& glyph = rom_font_glyph(code);
    // The colour in every byte of a word, to be masked by a cell row's lit pixels.
    std::uint64_t colour = 0;
    std::memset(&colour, attribute & kColourMask, sizeof colour);
    const bool xor_mode = (attribute & kXorBit) != 0;
    static_assert(sizeof(CellRowMask) == sizeof colour);
    const int top = row * kCellHeight;
    for (int gy = 0; gy < kCellHeight; ++gy) {
        Pixel* line =
            &pages_[page][static_cast<std::size_t>(top + gy) * kScreenWidth + col * kCellWidth];
        std::uint64_t lit = 0;
        std::memcpy(&lit, kCellRowMasks[glyph[gy]].data(), sizeof lit);
        std::uint64_t pixels = lit & colour;
        if (xor_mode) {
            // XOR changes only the glyph's pixels; the others keep what is there.
            std::uint64_t old = 0;
            std::memcpy(&old, line, sizeof old);
            pixels ^= old;
        }
        std::memcpy(line, &pixels, sizeof pixels);
    }
}

void VideoBios::scroll_up_one_row(int page_index) {
    Page& page = pages_[page_index];
    const std::size_t row_pixels = static_cast<std::size_t>(kCellHeight) * kScreenWidth;
    std::copy(page.begin() + row_pixels, page.end(), page.begin());
    std::fill(page.end() - row_pixels, page.end(), Pixel{0});
    mark_dirty(page_index, 0, kScreenHeight);
}

}  // namespace pc
