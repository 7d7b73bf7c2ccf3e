/*
 * Drives the whole editor with key scripts and checks which command each key reaches, and what
 * prompts, the help page and a failed transfer do to the keys that follow. Each case is a fresh
 * run from power-on, compared with constants or with a second run whose script lacks the keys
 * under test. Results are read from the data area, the pixels, the bell count and the trace, so a
 * command that updates only the data or only the screen is noticed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/message_field.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessConfig;

// With no card base, F8 fails at once with DSP_ERR_MSG and one bell, which gives the tests a
// message to see blanked.
constexpr HarnessConfig kNoCard{.sound_card_base = std::nullopt};

// Compares data only, not pixels: all column bytes and the cursor position.
bool same_message(Harness& a, Harness& b) {
    return std::memcmp(a.d().CHAR_BUF, b.d().CHAR_BUF, kColumns) == 0 &&
           a.d().NEW_CURSOR == b.d().NEW_CURSOR;
}

// Keys that reach no handler and fail the printable test: dropped without a bell, changing
// nothing on the screen, after the message field is blanked.
TEST(CommandLoop, UnassignedKeysAreDroppedSilentlyAndBlankTheMessageField) {
    const char* keys[] = {"F7",          "End",         "PgUp",        "PgDn",    "F11",
                          "F12",         "Shift+F1",    "Ctrl+F1",     "Alt+F1",  "Ctrl+Left",
                          "Ctrl+Tab",    "Alt+Tab",     "Ctrl+a",      "Alt+x",   "Enter",
                          "Esc",         "Ctrl+h",      "Ctrl+i",      "KPEnter", "NumLock KP1",
                          "NumLock KP3", "NumLock KP5", "NumLock KP9", "KP-",     "KP+",
                          "0x00:0x00",   "0x41:0x00"};
    // The reference run never presses F8, so its message field is blank; equal pages therefore
    // prove that the key removed the error text and drew nothing else.
    Harness base("\"AB\" Left", kNoCard);
    for (const char* key : keys) {
        // F8 without a card leaves "NO SOUND CARD DETECTED  " in the field for the key to blank.
        Harness h(std::string("\"AB\" Left F8 ") + key, kNoCard);
        EXPECT_EQ(h.bells(), 1) << key;  // only the failed transfer's
        EXPECT_TRUE(same_message(h, base)) << key;
        EXPECT_EQ(h.pc().video().page(0), base.pc().video().page(0)) << key;
    }
}

TEST(CommandLoop, TheNextKeyAfterAFailedTransferBlanksTheMessageAndIsCarriedOut) {
    Harness failed("\"A\" F8", kNoCard);
    EXPECT_EQ(failed.message_field(), DSP_ERR_MSG);
    EXPECT_EQ(failed.bells(), 1);
    Harness h("\"A\" F8 Left", kNoCard);
    // Left does both jobs in one press: the text is gone and the cursor went from behind the A
    // back to column 0.
    EXPECT_EQ(h.message_field(), CLEAR_MSG);
    EXPECT_EQ(h.d().NEW_CURSOR, 0);
}

TEST(CommandLoop, ExitPromptYesRestoresTheStartUpModeAndEnds) {
    for (const char* yes : {"\"y\"", "\"Y\""}) {
        Harness h(std::string("F9 ") + yes + " Right");
        EXPECT_TRUE(h.exited()) << yes;
        const std::string& t = h.trace();
        // The ten characters are the first trace line with its newline, so setting graphics mode
        // 0x10 has to be the first thing traced.
        EXPECT_EQ(t.substr(0, 10), "mode 0x10\n");
        EXPECT_NE(t.find("mode 0x03\nexit 0\n"), std::string::npos) << t;
        // 0x4D is the scan code of Right, the key left over in the script.
        EXPECT_EQ(t.find("key 0x4D"), std::string::npos) << "no key is read after the exit";
    }
}

TEST(CommandLoop, ExitPromptAnsweredOtherwiseDisappearsWithoutBellAndTheAnswerIsNotDispatched) {
    // Some answers are commands themselves and would show if they were dispatched: F9 would put
    // EXIT_MSG back, F10 would turn to page 1. The cursor stays at 14, behind two letters of 7
    // columns each.
    for (const char* answer : {"\"n\"", "\"N\"", "Esc", "Enter", "F9", "Right", "F10"}) {
        Harness asked(std::string("\"AB\" F9"));
        EXPECT_EQ(asked.message_field(), EXIT_MSG);
        Harness h(std::string("\"AB\" F9 ") + answer);
        EXPECT_FALSE(h.exited()) << answer;
        EXPECT_EQ(h.bells(), 0) << answer;
        EXPECT_EQ(h.message_field(), CLEAR_MSG) << answer;
        EXPECT_EQ(h.d().NEW_CURSOR, 14) << answer;
        EXPECT_EQ(h.pc().video().shown_page(), 0) << answer;
    }
}

TEST(CommandLoop, ErasePromptYesEmptiesTheMessageAndSelectsFontOne) {
    Harness h("F4 \"AB\" Home \"Y\"");
    EXPECT_EQ(h.d().FONTBASE, 1);
    EXPECT_EQ(h.d().NEW_CURSOR, 0);
    EXPECT_EQ(h.shown_cursor(), 0);
    for (int c = 0; c < kColumns; ++c) ASSERT_EQ(h.d().CHAR_BUF[c], kBlankColumn);
    // FBOX_REF is the box's left edge, 9 + 72 * (font - 1): 9 for F1 and 225 for F4, the two x
    // positions probed below.
    EXPECT_EQ(h.d().FBOX_REF, 9);
    EXPECT_EQ(h.pixel(225, 300), 0) << "the F4 box is gone";
    EXPECT_EQ(h.pixel(9, 300), 12) << "the box frames F1";
    EXPECT_EQ(h.bells(), 0);

    Harness kept("F4 \"AB\" Home \"n\"");
    EXPECT_EQ(kept.d().NEW_CURSOR, 12);  // font 4 A and B are 5 wide, each with its spacing column
    EXPECT_EQ(kept.d().FONTBASE, 4);
    EXPECT_EQ(kept.message_field(), CLEAR_MSG);
}

TEST(CommandLoop, HelpPageDropsEverythingButEscAndReturnsToAnUnchangedEditorPage) {
    Harness before("\"AB\" Left");
    // F9, F8, Home and Delete all have an effect on the editor page, so an unchanged message, no
    // exit and no bell show that the help page swallowed them.
    Harness shown("\"AB\" Left F10 F9 F8 \"xyz\" Home Delete");
    EXPECT_EQ(shown.pc().video().shown_page(), 1);
    EXPECT_FALSE(shown.exited());
    Harness back("\"AB\" Left F10 F9 F8 \"xyz\" Home Delete Esc");
    EXPECT_EQ(back.pc().video().shown_page(), 0);
    EXPECT_EQ(back.pc().video().page(0), before.pc().video().page(0));
    EXPECT_TRUE(same_message(back, before));
    EXPECT_EQ(back.bells(), 0);
    // Page 1 can still be read after page 0 is shown again. The title's 44 characters start at
    // column 18, which centres them in 80.
    EXPECT_EQ(back.text_row(1, 1).substr(18, 44), "***** QUELM EDITOR CONTROL KEY SUMMARY *****");
}

TEST(CommandLoop, FontKeySelectsTheTableAndMovesTheBoxOnly) {
    Harness before("\"A\"");
    Harness again("\"A\" F1");  // erased and drawn again at the same place
    EXPECT_EQ(again.pc().video().page(0), before.pc().video().page(0));
    for (int font = 1; font <= 6; ++font) {
        Harness h("\"A\" F" + std::to_string(font));
        EXPECT_EQ(h.d().FONTBASE, font);
        // The box moves 72 pixels for each font, from 9 for F1 to 369 for F6.
        EXPECT_EQ(h.d().FBOX_REF, 9 + 72 * (font - 1));
        EXPECT_EQ(h.d().COLOUR, 12);
        EXPECT_TRUE(same_message(h, before));
    }
}

// The scan code decides: keypad keys act as their grey twins, the character code matters only
// for Backspace, Tab and printable characters.
TEST(CommandLoop, DispatchFollowsTheScanCode) {
    // NumLock gives the keypad keys digit characters, yet KP4 still moves left, from 14 to 7, and
    // KP2 goes one display line down, 72 columns. Ctrl+Backspace steps back a single column, 14 to
    // 13, where plain Backspace takes the whole letter to 7. At column 0 there is nothing to the
    // left, so Left and both Backspaces ring the bell.
    struct Case {
        const char* keys;
        int cursor;
        int bells;
    } cases[] = {
        {"\"AB\" NumLock KP4", 7, 0},
        {"\"AB\" Home \"n\" NumLock KP4 KP6", 14, 0},
        {"\"AB\" Left Left KP6", 7, 0},
        {"NumLock KP2", 72, 0},
        {"NumLock KP2 KP8", 0, 0},
        {"\"AB\" Shift+Backspace", 7, 0},
        {"\"AB\" Alt+Backspace", 7, 0},
        {"\"AB\" Ctrl+Backspace", 13, 0},
        {"\"AB\" Backspace", 7, 0},
        {"Tab Tab Shift+Tab", 24, 0},
        {"Backspace", 0, 1},
        {"Ctrl+Backspace", 0, 1},
        {"Left", 0, 1},
        {"Space", 3, 0},
        {"KP*", 6, 0},
        {"KP/", 4, 0},
        {"Alt+KP6 Alt+KP5", 7, 0},
        {"NumLock KP0 KP.", 0, 0},
    };
    for (const Case& c : cases) {
        Harness h(c.keys);
        EXPECT_EQ(h.d().NEW_CURSOR, c.cursor) << c.keys;
        EXPECT_EQ(h.bells(), c.bells) << c.keys;
        EXPECT_EQ(h.shown_cursor(), c.cursor) << c.keys;
    }
    // The cursor alone can't tell two characters of equal width apart, so the column bytes are
    // compared with those of the typed character.
    Harness star("KP*");
    Harness typed("\"*\"");
    EXPECT_EQ(std::memcmp(star.d().CHAR_BUF, typed.d().CHAR_BUF, kColumns), 0);
    Harness slash("KP/");
    Harness typed_slash("\"/\"");
    EXPECT_EQ(std::memcmp(slash.d().CHAR_BUF, typed_slash.d().CHAR_BUF, kColumns), 0);
    // Digits typed on the keypad with Alt held enter a character by its decimal code; 65 is A.
    Harness alt_a("Alt+KP6 Alt+KP5");
    Harness typed_a("\"A\"");
    EXPECT_EQ(std::memcmp(alt_a.d().CHAR_BUF, typed_a.d().CHAR_BUF, kColumns), 0);
    Harness erase_prompt("\"A\" NumLock KP7");
    EXPECT_EQ(erase_prompt.message_field(), ERASE_MSG);
}

TEST(CommandLoop, PromptAppearsInLightRed) {
    Harness h("F9");
    EXPECT_EQ(h.d().COLOUR, 12);
    bool red = false;
    // These are the field's 24 cells of 8 by 14 pixels. The colour needs its own check because
    // message_field matches glyph shapes only.
    for (int x = 16; x < 208; ++x)
        for (int y = 14; y < 28; ++y) red = red || h.pixel(x, y) == 12;
    EXPECT_TRUE(red);
}

}  // namespace
