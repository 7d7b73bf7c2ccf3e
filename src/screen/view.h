// The dot-matrix view: the message as four display lines of 72 columns, each column seven dot
// cells (a lit dot a light-red disc, an unlit one a light-blue point on black), refreshed
// incrementally against the shadow CHAR_OLD, with a yellow XOR cursor bar on NEW_CURSOR.
#pragma once

#include <cstdint>

#include "editor.h"

inline constexpr std::uint8_t kLitColour = 12;
inline constexpr std::uint8_t kUnlitColour = 9;
inline constexpr std::uint8_t kCursorColour = 0x8E;  // XOR with yellow
inline constexpr int kCompareMode = 288;             // THRESHOLD for a compare-mode refresh
inline constexpr int kLineTops[] = {42, 103, 164, 225};
inline constexpr int kDotCellHeight = 8;  // pixel rows of one dot cell
inline constexpr int kCursorHeight = 54;
inline constexpr int kCursorWidth = 4;
inline constexpr std::uint8_t RED_DOT[8] = {0x00, 0x30, 0x78, 0xFC, 0xFC, 0x78, 0x30, 0x00};

// Redraws from TEMP_CURSOR: in compare mode (THRESHOLD 288) every column up to 287 whose dots
// differ from CHAR_OLD, otherwise every column up to THRESHOLD - 1 and at least one; then
// copies CHAR_BUF into CHAR_OLD.
void UPDATE_SCREEN(Editor& e);
// Repaints column OLD_CURSOR, which erases the cursor, and XOR-draws it on NEW_CURSOR.
void UPDATE_CURSOR(Editor& e);
// One lit or unlit dot cell at x origin COLUMN and top ROW; advances ROW by 8.
void PLOT_RED_DOT(Editor& e);
void PLOT_BLU_DOT(Editor& e);
