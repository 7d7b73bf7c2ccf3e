// Least squares for a linear filter: the normal equations of a filter fitted to a signal are a
// symmetric Toeplitz system (each row the one above shifted by one), solved in n^2 steps by
// Levinson's recursion.
#pragma once

#include <span>
#include <vector>

namespace decode {

// Solves T x = b, where T is the symmetric Toeplitz matrix whose first row is `row`
// (T[i][j] = row[|i - j|]) and b has as many entries. False, with x unset, when T is singular or
// not positive definite (a filter's normal equations always are, but for a signal too poor to
// tell its taps apart).
bool solve_toeplitz(std::span<const double> row, std::span<const double> b, std::vector<double>& x);

}  // namespace decode
