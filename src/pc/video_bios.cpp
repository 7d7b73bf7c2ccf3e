#include "pc/video_bios.h"

#include <algorithm>

#include "pc/rom_font.h"

namespace pc {

VideoBios::VideoBios(std::uint8_t boot_mode) : mode_(boot_mode) {
    for (Page& page : pages_)
        page.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
}

void VideoBios::set_mode(std::uint8_t mode) {
    mode_ = mode;
    for (Page& page : pages_) std::fill(page.begin(), page.end(), Pixel{0});
    shown_page_ = 0;
    text_rows_ = kTextRows;
}

void VideoBios::load_rom_font_8x14(std::uint8_t rows) {
    // Only the 8x14 set exists in this adapter; the row count follows the caller.
    text_rows_ = rows == 0 ? kTextRows : rows;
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
    for (int y = bottom_y - 1; y >= top_y; --y) {
        Pixel* dst = &page[static_cast<std::size_t>(y) * kScreenWidth + x0];
        if (y - shift_y >= top_y) {
            const Pixel* src = &page[static_cast<std::size_t>(y - shift_y) * kScreenWidth + x0];
            std::copy(src, src + width, dst);
        } else {
            std::fill(dst, dst + width, static_cast<Pixel>(fill & kColourMask));
        }
    }
}

void VideoBios::write_string(std::uint8_t attribute, std::uint8_t page_index, int row, int col,
                             std::span<const std::uint8_t> text) {
    if (page_index >= kPageCount) return;
    Page& page = pages_[page_index];
    for (std::uint8_t code : text) {
        draw_character(attribute, page, row, col, code);
        if (++col == kTextColumns) {
            col = 0;
            if (++row == kTextRows) {
                // The position advanced past the last cell of the page: scroll up one row.
                scroll_up_one_row(page);
                row = kTextRows - 1;
            }
        }
    }
}

void VideoBios::draw_character(std::uint8_t attribute, Page& page, int row, int col,
                               std::uint8_t code) {
    if (row < 0 || row >= kTextRows || col < 0 || col >= kTextColumns) return;
    const RomGlyph& glyph = rom_font_glyph(code);
    const std::uint8_t colour = attribute & kColourMask;
    const bool xor_mode = (attribute & kXorBit) != 0;
    for (int gy = 0; gy < kCellHeight; ++gy) {
        Pixel* line = &page[static_cast<std::size_t>(row * kCellHeight + gy) * kScreenWidth +
                            col * kCellWidth];
        const std::uint8_t bits = glyph[gy];
        for (int gx = 0; gx < kCellWidth; ++gx) {
            const bool lit = (bits & (0x80 >> gx)) != 0;
            if (xor_mode) {
                if (lit) line[gx] = static_cast<Pixel>(line[gx] ^ colour);
            } else {
                line[gx] = static_cast<Pixel>(lit ? colour : 0);
            }
        }
    }
}

void VideoBios::scroll_up_one_row(Page& page) {
    const std::size_t row_bytes = static_cast<std::size_t>(kCellHeight) * kScreenWidth;
    std::copy(page.begin() + row_bytes, page.end(), page.begin());
    std::fill(page.end() - row_bytes, page.end(), Pixel{0});
}

}  // namespace pc
