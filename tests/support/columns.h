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

inline Columns operator+(Columns a, const Columns& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Whether dot row `row` (0 the top, 6 the bottom) of a column byte is lit.
constexpr bool dot_lit(std::uint8_t column, int row) {
    return (column >> row) & 1;
}

}  // namespace testing_support
