/*
 * Checks whether the editor's data area fits at a segment, builds it in place in the virtual PC's
 * memory and finds it again there. load_data_area does not check the fit itself, so its caller
 * must. data_area_at relies on an object already built at that same segment.
 */
#include "data_area.h"

#include <algorithm>
#include <cstdio>
#include <new>

DataArea::DataArea() {
    std::fill(std::begin(CHAR_BUF), std::end(CHAR_BUF), kBlankColumn);
    // Without the marker bit, 0x8F leaves 0x0F where a blank 0x80 leaves 0, so at load every
    // shadow column differs from its buffer column.
    std::fill(std::begin(CHAR_OLD), std::end(CHAR_OLD), kShadowResetByte);
    std::fill(std::begin(BUFFER), std::end(BUFFER), kLeaderLevel);
    std::copy(std::begin(kRampUpLoad), std::end(kRampUpLoad), std::begin(RAMP_UP));
}

bool data_area_fits(std::uint16_t segment) {
    return pc::physical_address(segment, 0) + sizeof(DataArea) <= pc::kMemoryBytes;
}

std::optional<std::string> data_area_segment_error(std::uint16_t segment) {
    if (data_area_fits(segment)) return std::nullopt;
    char text[160];
    // The area takes 28176 bytes, the last one padding: 0x100000 - 28176 = 0xF91F0, which gives
    // segment 0xF91F.
    std::snprintf(text, sizeof text,
                  "the data area (%zu bytes) does not fit below 1 MiB at segment 0x%04X; the "
                  "highest segment that holds it is 0x%04zX",
                  sizeof(DataArea), segment, (pc::kMemoryBytes - sizeof(DataArea)) >> 4);
    return std::string(text);
}

DataArea& load_data_area(pc::Memory& memory, std::uint16_t segment) {
    void* place = memory.data() + pc::physical_address(segment, 0);
    return *new (place) DataArea();
}

DataArea& data_area_at(pc::Memory& memory, std::uint16_t segment) {
    return *std::launder(
        reinterpret_cast<DataArea*>(memory.data() + pc::physical_address(segment, 0)));
}

const DataArea& data_area_at(const pc::Memory& memory, std::uint16_t segment) {
    return *std::launder(
        reinterpret_cast<const DataArea*>(memory.data() + pc::physical_address(segment, 0)));
}
