/*
 * Runs the editor from the keyboard: START sets up the screen and state, HOME puts the message in
 * its starting condition, and KEYWAIT2 then reads keys and passes them to dispatch_key. Handlers
 * share the data area in Editor and report back through an Outcome: kExit ends the loop, kRefused
 * sounds the bell, and otherwise the next key is read.
 */
#include "shell/editor_shell.h"

#include "model/character_entry.h"
#include "model/column_buffer.h"
#include "model/cursor_movement.h"
#include "model/deletion.h"
#include "pc/video_bios.h"
#include "screen/frame.h"
#include "screen/message_field.h"
#include "screen/pages.h"
#include "screen/view.h"
#include "transfer/playback.h"

namespace {

// 25 rows of 14-line glyphs fill the 350 lines of the graphics mode.
constexpr std::uint8_t kRomFontRows = 25;
constexpr std::uint8_t kFontBoxColour = 12;

bool is_yes(std::uint8_t chr) {
    return chr == 'Y' || chr == 'y';
}

// Shows `prompt` in colour 12, reads the answer and blanks the field again; true for Y or y.
bool ask(Editor& e, std::string_view prompt) {
    // COLOUR keeps this value after the answer, so later drawing must set its own.
    e.d.COLOUR = kPromptColour;
    WRITE_MESSAGE(e, prompt);
    const pc::KeyPair answer = e.pc.keyboard_read();
    WRITE_MESSAGE(e, CLEAR_MSG);
    return is_yes(answer.chr);
}

// Restores the mode that START saved in VIDMODE, and does so before the DOS exit call.
Outcome PROCEED_2EXIT(Editor& e) {
    e.pc.video_set_mode(e.d.VIDMODE);
    e.pc.dos_exit(kExitStatus);
    return Outcome::kExit;
}

Outcome EXIT_SETUP(Editor& e) {
    return ask(e, EXIT_MSG) ? PROCEED_2EXIT(e) : Outcome::kDone;
}

Outcome HOME_CHECK(Editor& e) {
    return ask(e, ERASE_MSG) ? HOME(e) : Outcome::kDone;
}

// The help text already stands on page 1, so switching pages leaves the editor's page 0 untouched
// and nothing has to be redrawn.
Outcome F10_HELP(Editor& e) {
    e.pc.video_select_page(1);
    while (e.pc.keyboard_read().scan != kScanEsc) {  // KEYWAIT3: every other key is dropped
    }
    e.pc.video_select_page(0);
    return Outcome::kDone;
}

// ASCII_PARSE: signed tests on both codes; a printable character goes to character entry.
Outcome ASCII_PARSE(Editor& e, std::uint8_t scan, std::uint8_t chr) {
    // Scan codes from 0x80 up count as negative and pass, while 0x3B to 0x7F are dropped.
    if (static_cast<std::int8_t>(scan) > static_cast<std::int8_t>(kLastPassingScan))
        return Outcome::kDone;
    // The signed test also drops 0x80 to 0xFF, which leaves just 0x7F for the next line to reject.
    if (static_cast<std::int8_t>(chr) <= 0x1F) return Outcome::kDone;
    if (chr > 0x7E) return Outcome::kDone;
    return enter_character(e, chr);
}

}  // namespace

void SOUND_BEEP(Editor& e) {
    e.pc.dos_write_char(pc::kBellCharacter);
}

// FBOX_REF must still hold the old box's position on entry, because the box is erased there in
// colour 0 before it moves. Font 3, for example, puts it at 9 + 72 * 2 = 153.
Outcome select_font(Editor& e, int font) {
    constexpr int kFontBoxStep = 72;
    constexpr int kFontBoxFirst = 9;
    e.d.FONTBASE = model::kFontTables[font - 1];
    e.d.COLOUR = 0;
    PLOT_FONTBOX(e);
    e.d.COLOUR = kFontBoxColour;
    e.d.FBOX_REF = static_cast<std::uint16_t>(kFontBoxFirst + kFontBoxStep * (font - 1));
    PLOT_FONTBOX(e);
    return Outcome::kDone;
}

// The cursor is XORed onto dots already drawn, so UPDATE_CURSOR has to follow UPDATE_SCREEN.
Outcome HOME(Editor& e) {
    BLANK_BUF(e);
    BLANK_OLD(e);
    REINITIALIZE(e);
    UPDATE_SCREEN(e);
    UPDATE_CURSOR(e);
    return select_font(e, 1);  // PRESET_F1
}

Outcome dispatch_key(Editor& e, std::uint8_t scan, std::uint8_t chr) {
    switch (scan) {  // each scan code reaches exactly one entry of the key table
        case kScanF9:
            return EXIT_SETUP(e);
        case kScanF10:
            return F10_HELP(e);
        case kScanF1:
            return select_font(e, 1);
        case kScanF2:
            return select_font(e, 2);
        case kScanF3:
            return select_font(e, 3);
        case kScanF4:
            return select_font(e, 4);
        case kScanF5:
            return select_font(e, 5);
        case kScanF6:
            return select_font(e, 6);
        case kScanF8:
            return F8_XFER(e);
        case kScanLeft:
            return LEFT_ARROW(e);
        case kScanRight:
            return RIGHT_ARROW(e);
        case kScanDelete:
            return DELETE_KEY(e);
        case kScanBackspace:
            // Both keys share one scan code; the character tells them apart.
            return chr == kCtrlBackspaceChar ? CTRL_BACKSPACE_CHECK(e) : BACKSPACE(e);
        case kScanInsert:
            return INSERT_CHECK(e);
        case kScanHome:
            return HOME_CHECK(e);
        case kScanUp:
            return UP_ARROW(e);
        case kScanDown:
            return DN_ARROW(e);
        case kScanTab:
            return chr == kTabChar ? TAB_CURSOR(e) : TAB_LEFT(e);
        default:
            return ASCII_PARSE(e, scan, chr);
    }
}

int START(Editor& e) {
    DataArea& d = e.d;
    // Must be read before the mode changes, or the exit could not restore it.
    d.VIDMODE = e.pc.video_get_mode();
    e.pc.video_set_mode(pc::kModeEga640x350);
    e.pc.video_load_rom_font_8x14(kRomFontRows);
    e.pc.video_select_page(0);
    setup_pages(e);
    DRAW_BOX_SET(e);
    d.FBOX_REF = kFirstFontBoxRef;
    HOME(e);
    return KEYWAIT2(e);
}

int KEYWAIT2(Editor& e) {
    for (;;) {
        const pc::KeyPair key = e.pc.keyboard_read();
        // Clearing before the dispatch lets a handler's own message stay up until the next key.
        WRITE_MESSAGE(e, CLEAR_MSG);  // in whatever COLOUR holds
        const Outcome outcome = dispatch_key(e, key.scan, key.chr);
        if (outcome == Outcome::kExit) return kExitStatus;
        if (outcome == Outcome::kRefused) SOUND_BEEP(e);  // BEEP
    }
}

int run_program(pc::Pc& pc, std::uint16_t data_segment) {
    Editor e{pc, load_data_area(pc.memory(), data_segment), data_segment};
    return START(e);
}
