// One keystroke as the keyboard BIOS hands it over: the scan code and the character code.
#pragma once

#include <cstdint>

namespace pc {

struct KeyPair {
    std::uint8_t scan = 0;
    std::uint8_t chr = 0;
    friend bool operator==(KeyPair, KeyPair) = default;
};

}  // namespace pc
