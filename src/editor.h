// What every routine of the editor works on: the virtual PC and the data area in its memory.
#pragma once

#include <cstdint>

#include "data_area.h"
#include "pc/pc.h"

struct Editor {
    pc::Pc& pc;
    DataArea& d;
    std::uint16_t data_segment;
};

// How a handler ends: back at the top of the command loop, at the bell (a refused key), or
// with the program's exit.
enum class Outcome { kDone, kRefused, kExit };
