// Message columns in tests: runs of column bytes joined with +, blank runs, and their dots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data_area.h"

namespace testing_support {

using Columns = std::vector<std::uint8_t>;

// `count` blank columns (marked, no dot lit).
inline Columns blank(int count) {
    return Columns(static_cast<std::size_t>(count), kBlankColumn);
}

// Font 1's A as its columns are stated, not read from the font table.
inline const Columns kFont1A = {0xBC, 0x0A, 0x09, 0x09, 0x09, 0x3E};

// In a table of the columns a key leaves, a value from 0 to 255 is the byte expected in that
// column and former(c) the byte column c held before the key.
constexpr int former(int column) {
    return -1 - column;
}
inline std::uint8_t expected_byte(int value, const Columns& before) {
    return static_cast<std::uint8_t>(value >= 0 ? value : before[former(value)]);
}

inline Columns operator+(Columns a, const Columns& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Whether dot row `row` (0 the top, 6 the bottom) of a column byte is lit.
constexpr bool dot_lit(std::uint8_t column, int row) {
    return (column >> row) & 1;
}

}  // namespace testing_support
