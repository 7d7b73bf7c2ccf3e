// Cursor movement: refusal bounds and targets on an empty message, and where a move lands in
// and around characters wider than one column.
#include "model/cursor_movement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/model_fixture.h"

namespace {

using testing_support::columns;
using testing_support::cursor_to;
using testing_support::Harness;
using testing_support::lay_message;
using testing_support::Layout;
using testing_support::model_is_settled;
using testing_support::shows_message;
using Columns = std::vector<std::uint8_t>;

// Pairs the key's name in a script with the handler it reaches, so one value serves both the
// keyboard runs and the direct calls.
struct MoveKey {
    const char* script;
    Outcome (*handler)(Editor&);
};
const MoveKey kLeft{"Left", LEFT_ARROW};
const MoveKey kRight{"Right", RIGHT_ARROW};
const MoveKey kUp{"Up", UP_ARROW};
const MoveKey kDown{"Down", DN_ARROW};
const MoveKey kTab{"Tab", TAB_CURSOR};
const MoveKey kShiftTab{"Shift+Tab", TAB_LEFT};

// No column is negative, so this cannot be mistaken for a target. It marks table rows and is
// separate from Outcome::kRefused, which the handlers return.
constexpr int kRefused = -1;

struct EmptyMove {
    MoveKey key;
    int from;
    int to;  // kRefused: the bell, and the cursor stays
};

// Up and Down move by 72, one display line, and are refused below 72 and from 216 on. Tab goes to
// the next multiple of 24 and is refused from 264, as 288 is no column. Shift-Tab goes to the stop
// before the one at or left of the cursor, but not below 0: from 287 that is 240, not 264, and
// from 47 it is 0.
const EmptyMove kEmptyMoves[] = {
    {kLeft, 0, kRefused},     {kLeft, 1, 0},          {kLeft, 287, 286},
    {kRight, 0, 1},           {kRight, 286, 287},     {kRight, 287, kRefused},
    {kUp, 0, kRefused},       {kUp, 71, kRefused},    {kUp, 72, 0},
    {kUp, 287, 215},          {kDown, 0, 72},         {kDown, 215, 287},
    {kDown, 216, kRefused},   {kDown, 287, kRefused}, {kTab, 0, 24},
    {kTab, 23, 24},           {kTab, 24, 48},         {kTab, 240, 264},
    {kTab, 263, 264},         {kTab, 264, kRefused},  {kTab, 287, kRefused},
    {kShiftTab, 0, kRefused}, {kShiftTab, 1, 0},      {kShiftTab, 23, 0},
    {kShiftTab, 24, 0},       {kShiftTab, 47, 0},     {kShiftTab, 48, 24},
    {kShiftTab, 71, 24},      {kShiftTab, 72, 48},    {kShiftTab, 264, 240},
    {kShiftTab, 287, 240},
};

std::string describe(const MoveKey& key, int from) {
    return std::string(key.script) + " from " + std::to_string(from);
}

TEST(Cursor, EveryBoundAndTargetOnAnEmptyMessageThroughTheKeyboard) {
    for (const EmptyMove& m : kEmptyMoves) {
        SCOPED_TRACE(describe(m.key, m.from));
        Harness h(cursor_to(m.from) + m.key.script);
        EXPECT_EQ(h.bells(), m.to == kRefused ? 1 : 0);
        EXPECT_EQ(h.d().NEW_CURSOR, m.to == kRefused ? m.from : m.to);
        // Blank columns each carry a marker, so a move ends exactly on its computed target; the
        // buffer itself must not change.
        EXPECT_EQ(columns(h.d(), 0, 287), Columns(kColumns, kBlankColumn));
        EXPECT_TRUE(model_is_settled(h.d()));
        EXPECT_TRUE(shows_message(h));
    }
}

// The rows hold accepted moves, even where `to` equals `from`.
struct MessageMove {
    const char* name;
    Layout layout;
    MoveKey key;
    int from;
    int to;
};

// character(first, width) marks its first column; unmarked(first, last) includes both ends. Up and
// Left search back from their target for a marker and stop at 0; Down, Right, Tab and Shift-Tab
// search forward and stop at 287. Up from 80 aims at 8, inside the character on 4 to 10, and ends
// on 4. Shift-Tab from 50 aims at 24, inside 20 to 27, and ends on 28. Because it searches
// forward, Shift-Tab from 30 can find its first marker on 35, right of where it began.
const MessageMove kMessageMoves[] = {
    {"Up ends on the start of the character holding its target", Layout().character(4, 7), kUp, 80,
     4},
    {"Up onto a marked target stays on it", Layout().character(4, 7), kUp, 76, 4},
    {"Down into a character ends on the next one", Layout().character(80, 7), kDown, 10, 87},
    {"Tab into a character ends on the next one", Layout().character(20, 8), kTab, 0, 28},
    {"Shift-Tab into a character ends on the next one", Layout().character(20, 8), kShiftTab, 50,
     28},
    {"Left from inside a character ends on its start", Layout().character(10, 7), kLeft, 13, 10},
    {"Right from inside a character ends after it", Layout().character(10, 7), kRight, 13, 17},
    {"Right over unmarked columns up to 287 stops on 287", Layout().character(200, 88), kRight, 200,
     287},
    {"Right from 286 onto an unmarked 287", Layout().character(280, 8), kRight, 286, 287},
    {"Left with no marker before the cursor stops on column 0", Layout().unmarked(0, 9), kLeft, 10,
     0},
    {"Up with no marker from its target down to 0 stops on column 0", Layout().unmarked(0, 20), kUp,
     80, 0},
    {"Down finding no marker stops on 287", Layout().unmarked(200, 287), kDown, 150, 287},
    {"Tab finding no marker stops on 287", Layout().unmarked(264, 287), kTab, 263, 287},
    {"Shift-Tab searching back to the marked cursor column stays", Layout().unmarked(0, 29),
     kShiftTab, 30, 30},
    {"Shift-Tab searching past an unmarked cursor column moves right", Layout().unmarked(0, 34),
     kShiftTab, 30, 35},
    {"Left from an unmarked cursor on 287", Layout().character(282, 6), kLeft, 287, 282},
};

TEST(Cursor, MovesInAndAroundWideCharactersAndUnmarkedRuns) {
    for (const MessageMove& m : kMessageMoves) {
        SCOPED_TRACE(m.name);
        Harness h("");
        // Laying the message sets the cursor directly, which allows starts inside a character,
        // such as 13 in the one on 10 to 16.
        lay_message(h, m.layout.columns(), m.from);
        EXPECT_EQ(m.key.handler(h.editor()), Outcome::kDone);
        EXPECT_EQ(h.d().NEW_CURSOR, m.to);
        EXPECT_EQ(columns(h.d(), 0, 287), m.layout.columns());
        EXPECT_TRUE(model_is_settled(h.d()));
        EXPECT_TRUE(shows_message(h));
    }
}

// Font 1 A in 0 to 6 and B in 7 to 13, the cursor on 14.
TEST(Cursor, StepsThroughTwoCapitals) {
    Harness h("\"AB\"");
    Editor& e = h.editor();
    const int left_stops[] = {7, 0};
    for (int stop : left_stops) {
        ASSERT_EQ(LEFT_ARROW(e), Outcome::kDone);
        EXPECT_EQ(h.d().NEW_CURSOR, stop);
        EXPECT_TRUE(shows_message(h));
    }
    EXPECT_EQ(LEFT_ARROW(e), Outcome::kRefused);
    EXPECT_EQ(h.d().NEW_CURSOR, 0);
    // After B the columns are blank and each counts as a character, so the last step is a single
    // column, from 14 to 15.
    const int right_stops[] = {7, 14, 15};
    for (int stop : right_stops) {
        ASSERT_EQ(RIGHT_ARROW(e), Outcome::kDone);
        EXPECT_EQ(h.d().NEW_CURSOR, stop);
        EXPECT_TRUE(shows_message(h));
    }

    // The same walk as keys: the third Left rings the one bell on column 0, and the three Rights
    // then end on 15.
    Harness keys("\"AB\" Left Left Left Right Right Right");
    EXPECT_EQ(keys.bells(), 1);
    EXPECT_EQ(keys.d().NEW_CURSOR, 15);
    EXPECT_TRUE(shows_message(keys));
}

TEST(Cursor, KeepsItsColumnAcrossHelpPromptsFontKeysAndATransfer) {
    // Left puts the cursor on 7, the start of B. The Right between F10 and Esc must not reach the
    // message, where it would move the cursor to 14.
    Harness h("\"AB\" Left F10 Right Esc F9 n Home Esc F3 F8 F1");
    EXPECT_EQ(h.bells(), 0);
    EXPECT_EQ(h.d().NEW_CURSOR, 7);
    EXPECT_TRUE(model_is_settled(h.d()));
    EXPECT_TRUE(shows_message(h));
}

}  // namespace
