// Helpers for the model tests: laying a message straight into the column buffer with the screen
// kept in step, reading the screen back, and key scripts that place the cursor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data_area.h"
#include "pc/video_bios.h"
#include "support/columns.h"
#include "support/harness.h"

namespace testing_support {

// Whether page 0 shows exactly CHAR_BUF (every column's dots) with one cursor on NEW_CURSOR.
::testing::AssertionResult shows_message(const pc::VideoBios& video, const DataArea& d);
inline ::testing::AssertionResult shows_message(Harness& h) {
    return shows_message(h.pc().video(), h.d());
}

// Whether the model keeps what holds between two commands: cursor in range, OLD_CURSOR equal
// to it, CHAR_OLD equal to CHAR_BUF, FONTBASE one of the six fonts.
::testing::AssertionResult model_is_settled(const DataArea& d);

// The glyph columns of `ch` in font `font` (1 to 6), read from the table.
Columns glyph_of(int font, char ch);

// CHAR_BUF columns `from` to `to`, both included.
Columns columns(const DataArea& d, int from, int to);

// Puts `message` into CHAR_BUF from column 0 (blank columns after it) and the cursor on
// `cursor`, redrawing as the editor would, so that handlers can be called on it.
void lay_message(Harness& h, std::span<const std::uint8_t> message, int cursor);
// 288 columns that tell every column apart: all marked, each with its own lit dots.
Columns patterned_message();

// A message laid column by column: blank columns, with characters and unmarked runs put in.
class Layout {
  public:
    Layout() : columns_(kColumns, kBlankColumn) {}
    // A character of `width` columns with lit dots: the first marked, the others not.
    Layout& character(int start, int width) {
        columns_[start] = 0xBE;
        for (int k = 1; k < width; ++k) columns_[start + k] = 0x41;
        return *this;
    }
    // Columns `from` to `to` without the marker, as Ctrl-Backspace can leave them.
    Layout& unmarked(int from, int to) {
        for (int c = from; c <= to; ++c) columns_[c] = 0x22;
        return *this;
    }
    // Column `column` set to `byte`.
    Layout& column(int column, std::uint8_t byte) {
        columns_[column] = byte;
        return *this;
    }
    const std::vector<std::uint8_t>& columns() const { return columns_; }

  private:
    std::vector<std::uint8_t> columns_;
};

// Keys that move the cursor from column 0 to `column` on an empty message.
std::string cursor_to(int column);
// `key` repeated `count` times, as script tokens.
std::string repeat(const std::string& key, int count);

}  // namespace testing_support
