// Delete, Backspace, Ctrl-Backspace and Insert: what they remove or open, where the cursor
// ends, what they refuse, and that the screen follows.
#include "model/deletion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/cursor_movement.h"
#include "screen/view.h"
#include "support/harness.h"
#include "support/model_fixture.h"

namespace {

using testing_support::blank;
using testing_support::columns;
using testing_support::Columns;
using testing_support::cursor_to;
using testing_support::expected_byte;
using testing_support::former;
using testing_support::Harness;
using testing_support::kFont1A;
using testing_support::lay_message;
using testing_support::Layout;
using testing_support::model_is_settled;
using testing_support::patterned_message;
using testing_support::repeat;
using testing_support::shows_message;
using testing_support::operator+;

// Font 1's B as its columns are stated, not read from the table.
const Columns kFont1B = {0xBF, 0x25, 0x25, 0x25, 0x16, 0x08};

// `message` must hold all 288 columns, because the buffer is compared as a whole; the cases below
// pad with blank() to reach that length.
void expect_settled_message(Harness& h, const Columns& message, int cursor) {
    EXPECT_EQ(columns(h.d(), 0, 287), message);
    EXPECT_EQ(h.d().NEW_CURSOR, cursor);
    EXPECT_TRUE(model_is_settled(h.d()));
    EXPECT_TRUE(shows_message(h));
}

// Font 1 A in 0 to 6 and B in 7 to 13, the cursor on 14, then the keys of each case.
TEST(Deletion, TwoCapitalsThroughTheKeyboard) {
    // `a` includes its spacing column and `b` does not, because Ctrl+Backspace from 14 removes
    // just that column and leaves the six of B.
    const Columns a = kFont1A + Columns{0x00};
    const Columns& b = kFont1B;
    struct Case {
        const char* keys;
        Columns message;
        int cursor;
        int bells;
    };
    // Backspace takes a whole character, back to 7, while Ctrl+Backspace takes one column, back to
    // 13. Insert on 7 opens one blank column and leaves the cursor there: 7 + 1 + 6 + 1 + 273 =
    // 288. In the last case both keys are pressed on column 0 and each rings the bell.
    const Case cases[] = {
        {"Backspace", a + blank(281), 7, 0},
        {"Left Left Delete", b + Columns{0x00} + blank(281), 0, 0},
        {"Ctrl+Backspace", a + b + blank(275), 13, 0},
        {"Left Insert", a + blank(1) + b + Columns{0x00} + blank(273), 7, 0},
        {"Left Left Backspace Ctrl+Backspace", a + b + Columns{0x00} + blank(274), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Harness h(std::string("\"AB\" ") + c.keys);
        EXPECT_EQ(h.bells(), c.bells);
        expect_settled_message(h, c.message, c.cursor);
    }
}

// Lets a table run different keys through one loop by calling the handlers directly, without a key
// script.
struct EditingKey {
    const char* name;
    Outcome (*handler)(Editor&);
};
const EditingKey kDelete{"Delete", DELETE_KEY};
const EditingKey kBackspace{"Backspace", BACKSPACE};
const EditingKey kCtrlBackspace{"Ctrl-Backspace", CTRL_BACKSPACE_CHECK};
const EditingKey kInsert{"Insert", INSERT_CHECK};

TEST(Deletion, AtTheEndOfAFullMessage) {
    struct Case {
        const char* name;
        EditingKey key;
        int cursor;
        int from;                // columns before `from` keep their bytes
        std::vector<int> after;  // columns from .. 287
        int new_cursor;
    };
    // The search for the next character start does not look at 287. Delete on 286 therefore finds
    // none and blanks both columns, whereas Delete on 285 finds a start on 286 and moves two
    // columns left by one. Backspace on 287 first steps to 286 and then removes from there to the
    // end.
    const Case cases[] = {
        {"Delete on 287 blanks it alone", kDelete, 287, 287, {0x80}, 287},
        {"Insert on 287 blanks it alone", kInsert, 287, 287, {0x80}, 287},
        {"Ctrl-Backspace on 287", kCtrlBackspace, 287, 286, {former(287), 0x80}, 286},
        {"Backspace on 287 runs on over it", kBackspace, 287, 286, {0x80, 0x80}, 286},
        {"Delete on 286 blanks to the end", kDelete, 286, 286, {0x80, 0x80}, 286},
        {"Delete on 285 closes a one-column gap",
         kDelete,
         285,
         285,
         {former(286), former(287), 0x80},
         285},
    };
    const Columns pattern = patterned_message();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h("");
        lay_message(h, pattern, c.cursor);
        EXPECT_EQ(c.key.handler(h.editor()), Outcome::kDone);
        // `from` can lie left of the cursor, as for Backspace on 287, where the change begins on
        // 286. Columns before it must equal the pattern.
        Columns expected = pattern;
        for (std::size_t k = 0; k < c.after.size(); ++k) {
            const int v = c.after[k];
            expected[c.from + k] = expected_byte(v, pattern);
        }
        expect_settled_message(h, expected, c.new_cursor);
    }
}

// Insert has no check for lit dots at the end: columns 0 to 286 move to 1 to 287, the old 287 is
// dropped, and the cursor stays on the new blank column.
TEST(Deletion, InsertLosesTheFormerLastColumnWhateverItHolds) {
    const Columns pattern = patterned_message();
    Harness h("");
    lay_message(h, pattern, 0);
    EXPECT_EQ(INSERT_CHECK(h.editor()), Outcome::kDone);
    expect_settled_message(h, blank(1) + Columns(pattern.begin(), pattern.end() - 1), 0);
}

// Places the cursor on columns that do not start a character, and on blank ones. Layout's
// character(10, 7) covers columns 10 to 16 with the start marker on 10.
TEST(Deletion, CharactersAndUnmarkedColumns) {
    struct Case {
        const char* name;
        Layout before;
        EditingKey key;
        int cursor;
        Layout after;
        int new_cursor;
    };
    // Delete on 13 inside a character at 10 to 16 removes 13 to 16, up to the next marker on 17,
    // and the following character closes up to 13. Backspace from the same column first goes back
    // to the marker on 10 and so removes all seven. Insert on 13 puts a marked blank there, and
    // the four columns pushed to 14 to 17 now belong to it. Ctrl-Backspace from 8 removes the
    // marker on 7, so the six columns left join the character before them: 7 + 6 = 13.
    const Case cases[] = {
        {"Delete with nothing marked up to 286 blanks to the end, a marked 287 too",
         Layout().character(250, 37).column(287, 0xD5), kDelete, 250, Layout(), 250},
        {"Delete on a blank column closes the gap", Layout().character(10, 3).character(14, 3),
         kDelete, 13, Layout().character(10, 3).character(13, 3), 13},
        {"Delete on an unmarked column removes the rest of its character",
         Layout().character(10, 7).character(17, 3), kDelete, 13,
         Layout().character(10, 3).character(13, 3), 13},
        {"Backspace from an unmarked column runs on to the next marker",
         Layout().character(10, 7).character(17, 3), kBackspace, 13, Layout().character(10, 3), 10},
        {"Backspace over an unmarked column 0", Layout().unmarked(0, 4), kBackspace, 5, Layout(),
         0},
        {"Ctrl-Backspace on the first column of a wide character",
         Layout().character(0, 7).character(7, 7), kCtrlBackspace, 8, Layout().character(0, 13), 7},
        {"Ctrl-Backspace on column 0 leaves column 0 unmarked", Layout().character(0, 7),
         kCtrlBackspace, 1, Layout().character(0, 6).column(0, 0x41), 0},
        {"Ctrl-Backspace on a blank column", Layout().character(0, 3).character(4, 3),
         kCtrlBackspace, 4, Layout().character(0, 3).character(3, 3), 3},
        {"Insert on an unmarked column takes the rest of the character", Layout().character(10, 7),
         kInsert, 13, Layout().character(10, 3).character(13, 5).column(13, kBlankColumn), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h("");
        lay_message(h, c.before.columns(), c.cursor);
        EXPECT_EQ(c.key.handler(h.editor()), Outcome::kDone);
        expect_settled_message(h, c.after.columns(), c.new_cursor);
    }
}

TEST(Deletion, LeftoverColumnsOfABeheadedCharacterJoinTheOneBefore) {
    Harness h("\"AB\"");
    Editor& e = h.editor();
    // Left from 14 lands on 7, the start of B, so column 8 is set in the data area. UPDATE_CURSOR
    // must follow, to bring the screen into line with the changed variable.
    h.d().NEW_CURSOR = 8;
    UPDATE_CURSOR(e);
    // This removes column 7, the one B column with the marker. Its other five and the spacing
    // column move to 7 to 12 without a marker.
    ASSERT_EQ(CTRL_BACKSPACE_CHECK(e), Outcome::kDone);
    const Columns& b = kFont1B;
    expect_settled_message(
        h, kFont1A + Columns{0x00} + Columns(b.begin() + 1, b.end()) + Columns{0x00} + blank(275),
        7);
    // With no marker on 7 to 12, Left goes back to the A on 0, and Delete there removes 0 to 12 as
    // a single character.
    ASSERT_EQ(LEFT_ARROW(e), Outcome::kDone);
    EXPECT_EQ(h.d().NEW_CURSOR, 0);
    ASSERT_EQ(DELETE_KEY(e), Outcome::kDone);
    expect_settled_message(h, blank(kColumns), 0);
}

TEST(Deletion, DeleteAndInsertAreNeverRefused) {
    for (const char* key : {"Delete", "Insert"}) {
        // Column 0 is included because Backspace and Ctrl-Backspace are refused there, while these
        // two keys are not.
        for (int column : {0, 24, 287}) {
            SCOPED_TRACE(std::string(key) + " on " + std::to_string(column));
            Harness h(cursor_to(column) + key);
            EXPECT_EQ(h.bells(), 0);
            expect_settled_message(h, blank(kColumns), column);
        }
    }
}

TEST(Deletion, BackspaceAfterAGlyphWhoseSpacingColumnIs287) {
    // The A fills 281 to 286 and its spacing column 287, so the cursor stays on 287, on top of the
    // character's own last column. Backspace must still remove all seven columns and return to
    // 281.
    Harness h(cursor_to(281) + "\"A\" Backspace");
    EXPECT_EQ(h.bells(), 0);
    expect_settled_message(h, blank(kColumns), 281);
}

TEST(Deletion, CtrlBackspace287TimesCarriesTheSpacingColumnToColumnZero) {
    // The cursor starts on 287 and each press removes the column before it, so 287 presses take
    // away the glyph and the 281 blanks in front of it. The spacing byte 0x00 moves left each time
    // and ends on column 0.
    const std::string keys = cursor_to(281) + "\"A\" " + repeat("Ctrl+Backspace", 287);
    Harness h(keys);
    EXPECT_EQ(h.bells(), 0);
    expect_settled_message(h, Columns{0x00} + blank(287), 0);

    // Column 0 now starts a run without a marker: the searches stop on it all the same.
    Editor& e = h.editor();
    ASSERT_EQ(RIGHT_ARROW(e), Outcome::kDone);
    EXPECT_EQ(h.d().NEW_CURSOR, 1);
    ASSERT_EQ(LEFT_ARROW(e), Outcome::kDone);
    EXPECT_EQ(h.d().NEW_CURSOR, 0);
    // Down and then Up must come back to column 0 although it has no marker to stop on.
    ASSERT_EQ(DN_ARROW(e), Outcome::kDone);
    ASSERT_EQ(UP_ARROW(e), Outcome::kDone);
    EXPECT_EQ(h.d().NEW_CURSOR, 0);
    EXPECT_TRUE(shows_message(h));

    // The 288th press finds the cursor on 0 and is refused, which gives the single bell. Delete
    // then blanks the unmarked column.
    Harness more(keys + " Ctrl+Backspace Delete");
    EXPECT_EQ(more.bells(), 1);
    expect_settled_message(more, blank(kColumns), 0);
}

TEST(Deletion, BackspaceOnAGlyphIn287TakesTheCharacterBeforeWithIt) {
    const std::string keys = "\"" + std::string(41, 'A') + "!\"";
    Columns forty;
    for (int k = 0; k < 40; ++k) forty = forty + kFont1A + Columns{0x00};

    Harness h(keys);
    // The 41st A ends with its spacing column on 286, so the mark just fits on 287 and the cursor
    // stays on it.
    expect_settled_message(h, forty + kFont1A + Columns{0x00, 0xAF}, 287);
    Harness back(keys + " Backspace");
    EXPECT_EQ(back.bells(), 0);
    // Backspace goes back from 287 to the A on 280 and removes from there. The marker on 287 does
    // not end the removal, so the mark goes too: eight blank columns, 280 to 287.
    expect_settled_message(back, forty + blank(8), 280);
}

}  // namespace
