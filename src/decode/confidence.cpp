#include "decode/confidence.h"

#include <algorithm>
#include <limits>

namespace decode {

double weakest_pair(const BitMargins& margins, int bits) {
    double weakest = std::numeric_limits<double>::infinity();
    for (int place = 0; place < 8; ++place) {
        double least = std::numeric_limits<double>::infinity(), next = least;
        for (int bit = 8 + place; bit < bits; bit += 8) {
            const double m = margins[static_cast<size_t>(bit)];
            if (m < least) {
                next = least;
                least = m;
            } else {
                next = std::min(next, m);
            }
        }
        weakest = std::min(weakest, least + next);
    }
    return weakest;
}

}  // namespace decode
