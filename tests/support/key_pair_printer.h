// Key pairs in failure messages as SS/CC (scan code, character code, hex).
#pragma once

#include <cstdio>
#include <ostream>

#include "pc/key_pair.h"

namespace pc {

inline void PrintTo(const KeyPair& key, std::ostream* os) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X/%02X", key.scan, key.chr);
    *os << text;
}

}  // namespace pc
