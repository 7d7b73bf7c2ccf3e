// The spine of the editor: start-up, the command loop that dispatches each key by its scan
// code, the exit and erase prompts, the help page, font selection and the bell.
#pragma once

#include <cstdint>

#include "editor.h"

inline constexpr std::uint8_t kScanF9 = 0x43, kScanF10 = 0x44, kScanF1 = 0x3B, kScanF2 = 0x3C,
                              kScanF3 = 0x3D, kScanF4 = 0x3E, kScanF5 = 0x3F, kScanF6 = 0x40,
                              kScanF8 = 0x42, kScanLeft = 0x4B, kScanRight = 0x4D,
                              kScanDelete = 0x53, kScanBackspace = 0x0E, kScanInsert = 0x52,
                              kScanHome = 0x47, kScanUp = 0x48, kScanDown = 0x50, kScanTab = 0x0F,
                              kScanEsc = 0x01;
inline constexpr std::uint8_t kCtrlBackspaceChar = 0x7F;
inline constexpr std::uint8_t kTabChar = 0x09;
inline constexpr std::uint8_t kLastPassingScan = 0x3A;  // printable test, signed
inline constexpr std::uint8_t kFirstFontBoxRef = 10;    // one pixel right of the F1 box
inline constexpr std::uint8_t kExitStatus = 0;

// Runs the editor from start-up until F9 is answered with Y (returns the exit status). A host
// that runs out of input ends it with pc::PowerOff.
int START(Editor& e);
// The command loop that START ends in: reads a key, runs its command, and so on until F9 is
// answered with Y (returns the exit status). A host may enter it again on a PC whose memory and
// screen it restored to what START left.
int KEYWAIT2(Editor& e);

// The restart sequence: blank message, whole view redrawn, cursor at 0, font 1 selected.
Outcome HOME(Editor& e);
// Dispatches one key read by the command loop.
Outcome dispatch_key(Editor& e, std::uint8_t scan, std::uint8_t chr);
// The bell, for a handler that refused its key.
void SOUND_BEEP(Editor& e);
// Selects font `font` (1 to 6): FONTBASE, and the box moved to the key's label.
Outcome select_font(Editor& e, int font);

// Loads the data area at `data_segment` (which must fit) and runs the editor on `pc`.
int run_program(pc::Pc& pc, std::uint16_t data_segment);
