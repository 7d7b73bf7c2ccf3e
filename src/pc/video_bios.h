// The video BIOS of an EGA in mode 0x10: two pages of 640x350 pixels with 4-bit colour indexes,
// graphics text in 80 columns by 25 rows of 8x14 cells.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;
inline constexpr int kPageCount = 2;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 14;
inline constexpr std::uint8_t kModeEga640x350 = 0x10;
inline constexpr std::uint8_t kModeText80x25 = 0x03;
inline constexpr std::uint8_t kXorBit = 0x80;  // colour byte bit 7: XOR with the screen
inline constexpr std::uint8_t kColourMask = 0x0F;

inline constexpr int kPagePixels = kScreenWidth * kScreenHeight;

// One colour index per pixel, kPagePixels of them. A byte of its own type rather than an unsigned
// char: stores of unsigned char may alias anything, so the drawing loops would reload their state
// (the page, the write count, the caller's variables) after every pixel written.
enum class Pixel : std::uint8_t {};
using Page = std::vector<Pixel>;
// Which rows of a page changed since a host last took them.
using DirtyRows = std::array<bool, kScreenHeight>;

class VideoBios {
  public:
    explicit VideoBios(std::uint8_t boot_mode);

    // Function 0Fh: the current video mode.
    std::uint8_t get_mode() const { return mode_; }
    // Function 00h: set the mode; display memory is cleared and page 0 shown.
    void set_mode(std::uint8_t mode);
    // Function 11h subfunction 22h: graphics text from the ROM 8x14 set. The set is the only one
    // this adapter has and the text always has 25 rows, so the call changes nothing.
    void load_rom_font_8x14(std::uint8_t rows);
    // Function 05h: show `page`; the other keeps its content.
    void select_page(std::uint8_t page);
    // Function 07h on the shown page: move the window down by `lines` text rows, filling the
    // rows that open at the top with `fill`.
    void scroll_down(std::uint8_t lines, std::uint8_t fill, int top_row, int left_col,
                     int bottom_row, int right_col);
    // Function 0Ch: one pixel; a colour byte with bit 7 set XORs its low four bits in.
    void write_pixel(std::uint8_t colour, std::uint8_t page, std::ptrdiff_t x, std::ptrdiff_t y) {
        PixelWriter(*this).write_pixel(colour, page, x, y);
    }
    // Function 0Ch for the many calls of one drawing loop (a dot cell, a line). Each write_pixel
    // is one call of the function and leaves the same pixel; the call count and the rows written
    // stay in the writer until it ends, when the BIOS takes them, so that the loop's calls reduce
    // to their stores. Inlined into the loops: with a constant colour the XOR decision folds
    // away, and where the coordinates are known to be on the page so does the clipping, leaving
    // the stores of a cell row, which merge when the coordinates are address-sized.
    class PixelWriter {
      public:
        explicit PixelWriter(VideoBios& bios)
            : bios_(bios), pages_{bios.pages_[0].data(), bios.pages_[1].data()} {}
        PixelWriter(const PixelWriter&) = delete;
        PixelWriter& operator=(const PixelWriter&) = delete;
        ~PixelWriter() {
            bios_.pixel_writes_ += writes_;
            for (int page = 0; page < kPageCount; ++page) rows_[page].hand_over(bios_, page);
        }

        [[gnu::always_inline]] void write_pixel(std::uint8_t colour, std::uint8_t page,
                                                std::ptrdiff_t x, std::ptrdiff_t y) {
            ++writes_;
            if (page >= kPageCount || static_cast<std::size_t>(x) >= kScreenWidth ||
                static_cast<std::size_t>(y) >= kScreenHeight)
                return;  // off the page: nothing changes
            Pixel& pixel = pages_[page][y * kScreenWidth + x];
            // Plain colours replace the pixel, XOR colours combine with it.
            const auto keep = static_cast<std::uint8_t>(-(colour >> 7));
            pixel = Pixel{static_cast<std::uint8_t>((static_cast<std::uint8_t>(pixel) & keep) ^
                                                    (colour & kColourMask))};
            rows_[page].mark(bios_, page, y);
        }

      private:
        // The rows written on one page: those within 64 rows below the first one written as
        // bits, the rest marked at once. A loop's rows then fold to a constant set of bits.
        struct Rows {
            std::ptrdiff_t base = -1;
            std::uint64_t bits = 0;

            void mark(VideoBios& bios, int page, std::ptrdiff_t y) {
                if (base < 0) base = y;
                const std::ptrdiff_t bit = y - base;
                if (bit >= 0 && bit < 64) {
                    bits |= std::uint64_t{1} << bit;
                } else {
                    bios.dirty_[page][y] = true;
                }
            }
            void hand_over(VideoBios& bios, int page) const {
                for (std::uint64_t left = bits; left != 0; left &= left - 1)
                    bios.dirty_[page][base + std::countr_zero(left)] = true;
            }
        };
        VideoBios& bios_;
        Pixel* const pages_[kPageCount];  // held here, where no pixel store can reach them
        std::uint64_t writes_ = 0;
        Rows rows_[kPageCount];
    };
    // Function 13h, write mode 0: characters into successive cells from (row, col), column 79
    // wrapping to the next row; a character placed in row 24, column 79 scrolls the page up.
    // The cursor position is not changed.
    void write_string(std::uint8_t attribute, std::uint8_t page, int row, int col,
                      std::span<const std::uint8_t> text);

    std::uint8_t shown_page() const { return shown_page_; }
    const Page& page(int index) const { return pages_[index]; }
    std::uint8_t pixel(int page, int x, int y) const {
        return static_cast<std::uint8_t>(
            pages_[page][static_cast<std::size_t>(y) * kScreenWidth + x]);
    }
    // The rows of `page` written since the last call (every row after a mode set), which this
    // call forgets: a host redraws only those.
    DirtyRows take_dirty_rows(int page) {
        const DirtyRows rows = dirty_[page];
        dirty_[page].fill(false);
        return rows;
    }
    // Every call of write_pixel since power-on, for measuring the cost of a redraw.
    std::uint64_t pixel_writes() const { return pixel_writes_; }

  private:
    void draw_character(std::uint8_t attribute, int page, int row, int col, std::uint8_t code);
    void scroll_up_one_row(int page);
    void mark_dirty(int page, int first_y, int end_y) {
        std::fill(dirty_[page].begin() + first_y, dirty_[page].begin() + end_y, true);
    }

    std::uint8_t mode_;
    std::uint8_t shown_page_ = 0;
    std::array<Page, kPageCount> pages_;
    std::array<DirtyRows, kPageCount> dirty_{};
    std::uint64_t pixel_writes_ = 0;
};

}  // namespace pc
