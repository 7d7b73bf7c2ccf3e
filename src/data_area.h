// The editor's one global data area: every variable and buffer it keeps, as the fields of one
// standard-layout struct placed in the virtual PC's memory at a segment chosen by the loader,
// so that the physical addresses the transfer computes are real.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "pc/memory.h"

// The C library names the width of char CHAR_WIDTH; the editor uses that name for the width of
// the glyph being entered. <climits> is included above so that its macro is gone for good.
#undef CHAR_WIDTH

inline constexpr int kColumns = 288;  // columns of a message
inline constexpr int kLastColumn = kColumns - 1;
inline constexpr int kScreenColumns = 24;  // columns of one screen, one block of a transfer
inline constexpr int kScreens = kColumns / kScreenColumns;
inline constexpr int kLineColumns = 72;  // columns of one display line (three screens)
inline constexpr int kDisplayLines = kColumns / kLineColumns;
inline constexpr std::uint8_t kBlankColumn = 0x80;    // no dot lit, marker set
inline constexpr std::uint8_t kSpacingColumn = 0x00;  // no dot lit, no marker
inline constexpr std::uint8_t kShadowResetByte =
    0x8F;  // differs in its dots from every blank column
inline constexpr std::uint8_t kDotBits = 0x7F;

inline constexpr int kLeaderBytes = 2048;
inline constexpr int kRampBytes = 88;
inline constexpr int kFskDataBytes = 11400;
inline constexpr int kBuffer2Bytes = 14000;
inline constexpr int kScreenBytes = 21;
inline constexpr std::uint8_t kLeaderLevel = 85;
inline constexpr std::uint8_t kSyncByte = 0xAA;

// The lead-in burst: four low cycles fading in, then three high cycles; constant data that lies
// in the stream area in front of the samples written for each block.
inline constexpr std::uint8_t kRampUpLoad[kRampBytes] = {
    127, 147, 170, 189, 199, 197, 183, 159, 128, 94, 65, 44, 35, 41, 60, 90,  //
    127, 165, 197, 220, 229, 222, 200, 167, 128, 87, 52, 28, 20, 27, 51, 85,  //
    127, 169, 205, 229, 238, 230, 206, 170, 128, 84, 48, 22, 14, 22, 47, 83,  //
    127, 171, 208, 233, 242, 234, 208, 171, 128, 82, 45, 20, 11, 19, 45, 82,  //
    127, 209, 244, 210, 128, 44,  10,  44,                                    //
    127, 210, 245, 210, 128, 44,  9,   44,                                    //
    127, 210, 245, 210, 128, 44,  9,   44};

struct DataArea {
    // Shell.
    std::uint8_t VIDMODE = 0;
    std::uint8_t COLOUR = 0;
    std::uint16_t FBOX_REF = 0;
    std::uint16_t FONTBASE = 1;  // the selected font table: 1 to 6 for FONT_TABLE1 to FONT_TABLE6

    // Column buffer and its shadow, the cursor and the refresh request.
    std::uint8_t CHAR_BUF[kColumns];
    std::uint8_t CHAR_OLD[kColumns];
    std::uint16_t NEW_CURSOR = 0;
    std::uint16_t OLD_CURSOR = 0;
    std::uint16_t TEMP_CURSOR = 0;
    std::uint16_t THRESHOLD = 0;

    // Character entry.
    std::uint16_t FONT_PTR = 0;  // offset of the glyph's first column in the selected font table
    std::uint16_t CHAR_WIDTH = 0;

    // Scratch variables shared in turn by the view, the frame, the waveform and the transfer.
    std::uint8_t CHAR_DATA = 0;
    std::uint8_t COUNT = 0;
    std::uint8_t INDEX = 0;
    std::uint8_t LINECOUNT = 0;
    std::uint8_t PIXELCOUNT = 0;
    std::uint8_t MAINLOOP = 0;
    std::uint16_t COLUMN = 0;
    std::uint16_t ROW = 0;
    std::uint16_t LOOPINCR = 0;

    // Transfer: the block frame, sent in this order.
    std::uint8_t SYNC = kSyncByte;
    std::uint8_t CONTROL = 0;
    std::uint8_t SCREEN_BYTE[kScreenBytes] = {};
    std::uint8_t CHK_SUM = 0;

    std::uint16_t LOOP_COUNT = 0;
    std::uint16_t DATA_LENGTH = 0;
    std::uint16_t PORT_OFFSET = 0;
    std::uint16_t LINEAR_ADDR = 0;
    std::uint8_t BUFFER_PAGE = 0;

    // The stream area, one contiguous run played from the first byte of BUFFER, and the
    // alternate place of a block that would cross a 64 KiB DMA page.
    std::uint8_t BUFFER[kLeaderBytes];
    std::uint8_t RAMP_UP[kRampBytes];
    std::uint8_t FSK_DATA[kFskDataBytes] = {};
    std::uint8_t BUFFER2[kBuffer2Bytes] = {};

    DataArea();
};

static_assert(std::is_standard_layout_v<DataArea>);
// The area holds what a real-mode program holds, bytes and 16-bit words without padding, so its
// layout is the same on every host.
static_assert(offsetof(DataArea, CHAR_BUF) == 6);
static_assert(offsetof(DataArea, BUFFER) == 639);
static_assert(offsetof(DataArea, CONTROL) == offsetof(DataArea, SYNC) + 1);
static_assert(offsetof(DataArea, SCREEN_BYTE) == offsetof(DataArea, SYNC) + 2);
static_assert(offsetof(DataArea, CHK_SUM) == offsetof(DataArea, SYNC) + 23);
static_assert(offsetof(DataArea, RAMP_UP) == offsetof(DataArea, BUFFER) + kLeaderBytes);
static_assert(offsetof(DataArea, FSK_DATA) == offsetof(DataArea, RAMP_UP) + kRampBytes);
static_assert(offsetof(DataArea, BUFFER2) == offsetof(DataArea, BUFFER) + 13536);

inline constexpr std::uint16_t kDefaultDataSegment = 0x1000;

// Whether the data area fits below 1 MiB at `segment`.
bool data_area_fits(std::uint16_t segment);
// Why `segment` cannot hold the data area, or nullopt when it can.
std::optional<std::string> data_area_segment_error(std::uint16_t segment);
// Places the data area, with its load values, in `memory` at `segment` (which must fit).
DataArea& load_data_area(pc::Memory& memory, std::uint16_t segment);
// The data area loaded at `segment` of `memory`.
DataArea& data_area_at(pc::Memory& memory, std::uint16_t segment);
const DataArea& data_area_at(const pc::Memory& memory, std::uint16_t segment);
