// Character entry through the real editor: what lands in the column buffer, where the cursor
// ends, what the bell says, and that the screen shows it.
#include "model/character_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/cursor_movement.h"
#include "support/harness.h"
#include "support/model_fixture.h"

namespace {

using testing_support::blank;
using testing_support::columns;
using testing_support::Columns;
using testing_support::cursor_to;
using testing_support::expected_byte;
using testing_support::former;
using testing_support::glyph_of;
using testing_support::Harness;
using testing_support::kFont1A;
using testing_support::lay_message;
using testing_support::model_is_settled;
using testing_support::patterned_message;
using testing_support::repeat;
using testing_support::shows_message;
using testing_support::operator+;

// `text` as one quoted key-script token.
std::string typed(const std::string& text) {
    // The space after the closing quote lets tokens be joined with +, so font_key(3) + typed("A")
    // reads as two separate keys of the script.
    std::string token = "\"";
    for (char c : text) {
        // A bare quote would end the token early, so it and the backslash are escaped. The test
        // that types 0x20 to 0x7E sends both.
        if (c == '"' || c == '\\') token += '\\';
        token += c;
    }
    return token + "\" ";
}

std::string font_key(int font) {
    return "F" + std::to_string(font) + " ";
}

TEST(Entry, CapitalAThenSmallGFromColumnZero) {
    Harness h("\"A\"");
    // Six glyph columns and one spacing column leave 288 - 7 = 281 blank ones, and the cursor
    // stands on the first of them.
    EXPECT_EQ(columns(h.d(), 0, 287), kFont1A + Columns{0x00} + blank(281));
    EXPECT_EQ(h.d().NEW_CURSOR, 7);
    EXPECT_TRUE(shows_message(h));

    Harness g("\"Ag\"");
    // Three glyph columns and the spacing column take 7 to 10. Bit 0x80 in the first byte marks
    // the column where a character starts; the columns after it lack that bit.
    EXPECT_EQ(columns(g.d(), 7, 10), (Columns{0x8C, 0x52, 0x7E, 0x00}));
    EXPECT_EQ(g.d().NEW_CURSOR, 11);
    EXPECT_TRUE(shows_message(g));
    EXPECT_EQ(g.bells(), 0);
}

TEST(Entry, SpaceIsThreeUnlitColumnsInEveryFontAndOneCharacterToTheCursor) {
    for (int font = 1; font <= 6; ++font) {
        SCOPED_TRACE("font " + std::to_string(font));
        // Right puts the space on column 1. Typed on column 0, it would let the later Left stop
        // merely because the message begins there.
        Harness h(font_key(font) + "Right " + typed(" "));
        // The first column of the space is 0x80, the same byte as a blank column, so blank(2)
        // covers columns 0 and 1. The two zeros are its second column and its spacing column.
        EXPECT_EQ(columns(h.d(), 0, 287), (blank(2) + Columns{0x00, 0x00} + blank(284)));
        EXPECT_EQ(h.d().NEW_CURSOR, 4);
        EXPECT_TRUE(shows_message(h));
        // The space and its spacing column are one character: one step each way passes it.
        ASSERT_EQ(LEFT_ARROW(h.editor()), Outcome::kDone);
        EXPECT_EQ(h.d().NEW_CURSOR, 1);
        ASSERT_EQ(RIGHT_ARROW(h.editor()), Outcome::kDone);
        EXPECT_EQ(h.d().NEW_CURSOR, 4);
    }
}

TEST(Entry, FortyOneCapitalsFillTheMessageAndTheFortySecondRingsTheBell) {
    Harness h(typed(std::string(41, 'A')));
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(columns(h.d(), 7 * k, 7 * k + 6), kFont1A + Columns{0x00}) << "A number " << k;
    // The 41st was entered at 280 without moving the tail: column 287 is still blank.
    EXPECT_EQ(columns(h.d(), 280, 287), (kFont1A + Columns{0x00, kBlankColumn}));
    // 280 + 7 = 287, so the cursor ends on the last column, which is still blank.
    EXPECT_EQ(h.d().NEW_CURSOR, 287);
    EXPECT_EQ(h.bells(), 0);
    EXPECT_TRUE(shows_message(h));

    // Six more columns from 287 would run to 292, so the key is refused and must leave the message
    // and the cursor as the 41st A left them.
    Harness more(typed(std::string(42, 'A')));
    EXPECT_EQ(more.bells(), 1);
    EXPECT_EQ(columns(more.d(), 0, 287), columns(h.d(), 0, 287));
    EXPECT_EQ(more.d().NEW_CURSOR, 287);
    EXPECT_TRUE(shows_message(more));
}

// One key typed close to column 287. A refused case leaves `after` empty and repeats the cursor in
// `new_cursor`; in the others former(n) stands for the byte that column n held before the key.
struct NearEndCase {
    const char* name;
    int font;
    char ch;
    int cursor;
    bool refused;
    std::vector<int> after;  // columns cursor .. 287
    int new_cursor;
};

// A glyph is accepted when cursor + width is at most 288; its spacing column may fall off the end.
// A is six columns wide: 282 + 6 = 288 fits, 283 + 6 = 289 does not. The cursor moves by width + 1
// but stops at 287. At 279 the tail shifts, so 287 receives former column 280, while at 280
// nothing shifts and 287 keeps its own byte.
const NearEndCase kNearEndCases[] = {
    {"A at 279 shifts the tail by seven",
     1,
     'A',
     279,
     false,
     {0xBC, 0x0A, 0x09, 0x09, 0x09, 0x3E, 0x00, former(279), former(280)},
     286},
    {"A at 280 keeps column 287",
     1,
     'A',
     280,
     false,
     {0xBC, 0x0A, 0x09, 0x09, 0x09, 0x3E, 0x00, former(287)},
     287},
    {"A at 281 puts its spacing column in 287",
     1,
     'A',
     281,
     false,
     {0xBC, 0x0A, 0x09, 0x09, 0x09, 0x3E, 0x00},
     287},
    {"A at 282 ends in 287 without spacing column",
     1,
     'A',
     282,
     false,
     {0xBC, 0x0A, 0x09, 0x09, 0x09, 0x3E},
     287},
    {"A at 283 does not fit", 1, 'A', 283, true, {}, 283},
    {"exclamation mark at 286", 1, '!', 286, false, {0xAF, 0x00}, 287},
    {"exclamation mark at 287 replaces it", 1, '!', 287, false, {0xAF}, 287},
    {"space at 286 loses its spacing column", 1, ' ', 286, false, {0x80, 0x00}, 287},
    {"space at 287 does not fit", 1, ' ', 287, true, {}, 287},
    {"font 3 space at 285", 3, ' ', 285, false, {0x80, 0x00, 0x00}, 287},
    {"font 3 exclamation mark at 286 fills 286 and 287", 3, '!', 286, false, {0xDF, 0x5F}, 287},
    {"font 3 exclamation mark at 287 does not fit", 3, '!', 287, true, {}, 287},
};

// Checks CHAR_BUF against `before` changed as the case says.
void expect_entered(const NearEndCase& c, const DataArea& d, const Columns& before) {
    // Starting from the whole former message also checks that no column left of the cursor was
    // touched.
    Columns expected = before;
    if (!c.refused) {
        for (std::size_t k = 0; k < c.after.size(); ++k) {
            const int v = c.after[k];
            // Former bytes come from `before`, since `expected` is already partly overwritten: for
            // A at 279, column 286 takes the old byte of 279, where 0xBC has been written by then.
            expected[c.cursor + k] = expected_byte(v, before);
        }
    }
    EXPECT_EQ(columns(d, 0, 287), expected);
    EXPECT_EQ(d.NEW_CURSOR, c.new_cursor);
    EXPECT_TRUE(model_is_settled(d));
}

// On an empty message each former column is blank, so these cases cannot tell which one was moved.
// The patterned message in the next test can.
TEST(Entry, NearTheEndOfAnEmptyMessageThroughTheKeyboard) {
    for (const NearEndCase& c : kNearEndCases) {
        SCOPED_TRACE(c.name);
        Harness h(font_key(c.font) + cursor_to(c.cursor) + typed(std::string(1, c.ch)));
        EXPECT_EQ(h.bells(), c.refused ? 1 : 0);
        expect_entered(c, h.d(), blank(kColumns));
        EXPECT_TRUE(shows_message(h));
    }
}

TEST(Entry, NearTheEndOfAFullMessageEveryColumnLands) {
    const Columns pattern = patterned_message();
    for (const NearEndCase& c : kNearEndCases) {
        SCOPED_TRACE(c.name);
        Harness h(font_key(c.font));
        lay_message(h, pattern, c.cursor);
        // The handler is called directly, so its Outcome is what shows a refusal here, not the
        // bell count.
        const Outcome outcome = enter_character(h.editor(), static_cast<std::uint8_t>(c.ch));
        EXPECT_EQ(outcome, c.refused ? Outcome::kRefused : Outcome::kDone);
        expect_entered(c, h.d(), pattern);
        EXPECT_TRUE(shows_message(h));
    }
}

// A one-column glyph fits on 287, as 287 + 1 = 288, and the cursor has nowhere further to go. The
// second mark therefore overwrites 0xAF with font 2's 0xDF.
TEST(Entry, OneColumnGlyphsReplaceColumn287OneAfterAnother) {
    Harness h(cursor_to(287) + typed("!") + font_key(2) + typed("!"));
    EXPECT_EQ(h.bells(), 0);
    EXPECT_EQ(columns(h.d(), 0, 287), (blank(287) + Columns{0xDF}));
    EXPECT_EQ(h.d().NEW_CURSOR, 287);
    EXPECT_TRUE(shows_message(h));
}

TEST(Entry, FontThreeRefusesEveryKeyOnColumn287) {
    std::string all;
    for (int ch = 0x20; ch <= 0x7E; ++ch) all += static_cast<char>(ch);
    Harness h(font_key(3) + cursor_to(287) + typed(all));
    // 0x20 to 0x7E are 95 characters, each refused with one bell. This holds as long as no glyph
    // of font 3 is narrower than two columns.
    EXPECT_EQ(h.bells(), 95);
    EXPECT_EQ(columns(h.d(), 0, 287), blank(kColumns));
    EXPECT_EQ(h.d().NEW_CURSOR, 287);
    EXPECT_TRUE(shows_message(h));
}

TEST(Entry, TypingInTheMiddleDropsTheTailLitDotsIncludedWithoutABell) {
    Harness full(typed(std::string(41, 'A')));
    // The cursor starts on 287; the first Left goes to 280 and each further one back by seven, so
    // the 41st reaches 0. W is seven columns wide and pushes the tail by eight. Only the room for
    // the new glyph decides a refusal, not what the tail loses.
    Harness h(typed(std::string(41, 'A')) + repeat("Left", 41) + typed("W"));
    EXPECT_EQ(h.bells(), 0);
    EXPECT_EQ(columns(h.d(), 0, 7), (Columns{0x9F, 0x20, 0x10, 0x08, 0x10, 0x20, 0x1F, 0x00}));
    // Everything moved right by eight; the last A, in 280 to 285, is gone.
    EXPECT_EQ(columns(h.d(), 8, 287), columns(full.d(), 0, 279));
    EXPECT_EQ(h.d().NEW_CURSOR, 8);
    EXPECT_TRUE(shows_message(h));
}

TEST(Entry, FontKeysChangeOnlyWhatIsTypedAfterThem) {
    // The columns add up to 7 + 8 + 4 + 3 + 2 = 24, which is where the cursor ends and why 264
    // blank ones follow.
    const Columns typed_in_font_1 = kFont1A + Columns{0x00} +                                  //
                                    Columns{0x9F, 0x20, 0x10, 0x08, 0x10, 0x20, 0x1F, 0x00} +  //
                                    Columns{0x8C, 0x52, 0x7E, 0x00} +                          //
                                    Columns{0x81, 0x3F, 0x00} + Columns{0xAF, 0x00};
    Harness h(typed("AWg1!") + "F2");
    EXPECT_EQ(columns(h.d(), 0, 287), typed_in_font_1 + blank(264));
    EXPECT_EQ(h.d().NEW_CURSOR, 24);
    EXPECT_TRUE(shows_message(h));

    // The new A takes columns 24 to 28 in font 2's shape, and the 24 before it keep font 1's
    // bytes.
    Harness then(typed("AWg1!") + "F2 " + typed("A"));
    EXPECT_EQ(columns(then.d(), 0, 28), (typed_in_font_1 + Columns{0xFE, 0x09, 0x09, 0x7E, 0x00}));
}

TEST(Entry, FontFiveSmallLettersEnterTheCapitalsColumns) {
    Harness small(font_key(5) + typed("abcdefghijklmnopqrstuvwxyz"));
    Harness capital(font_key(5) + typed("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_EQ(columns(small.d(), 0, 287), columns(capital.d(), 0, 287));
    EXPECT_EQ(small.d().NEW_CURSOR, capital.d().NEW_CURSOR);
    // Comparing the two runs would also pass if both were wrong in the same way, so the first
    // letter is pinned to stated bytes.
    EXPECT_EQ(columns(small.d(), 0, 5), (Columns{0xBC, 0x0A, 0x0A, 0x0A, 0x3C, 0x00}));
    EXPECT_TRUE(shows_message(small));
}

TEST(Entry, HelloWorldInEveryFontShowsTheTextWithTheCursorAfterIt) {
    // Stated bytes for one letter and one mark per font, indexed by font - 1. They back up the
    // comparison with glyph_of, which would not notice a wrong glyph that the editor and the
    // helper share.
    const Columns kW[] = {
        {0x9F, 0x20, 0x10, 0x08, 0x10, 0x20, 0x1F}, {0xBF, 0x40, 0x38, 0x40, 0x3F},
        {0xBF, 0x7F, 0x30, 0x18, 0x30, 0x7F, 0x3F}, {0xFF, 0x20, 0x10, 0x20, 0x7F},
        {0x9E, 0x20, 0x20, 0x1E, 0x20, 0x20, 0x1E}, {0xFF, 0x20, 0x1C, 0x20, 0x7F}};
    const Columns kBang[] = {{0xAF}, {0xDF}, {0xDF, 0x5F}, {0xDF}, {0xAE}, {0xEF}};
    const std::string text = "Hello, World!";
    for (int font = 1; font <= 6; ++font) {
        SCOPED_TRACE("font " + std::to_string(font));
        Columns expected;
        int w_at = 0;
        for (char c : text) {
            // The size before W is appended is the column on which W starts.
            if (c == 'W') w_at = static_cast<int>(expected.size());
            expected = expected + glyph_of(font, c) + Columns{0x00};
        }
        const int end = static_cast<int>(expected.size());
        Harness h(font_key(font) + typed(text));
        EXPECT_EQ(columns(h.d(), 0, 287), expected + blank(kColumns - end));
        EXPECT_EQ(h.d().NEW_CURSOR, end);
        EXPECT_TRUE(shows_message(h));
        EXPECT_EQ(columns(h.d(), w_at, w_at + static_cast<int>(kW[font - 1].size()) - 1),
                  kW[font - 1]);
        // Column end - 1 is the spacing column, so the mark finishes on end - 2. Font 3's mark has
        // two columns and starts on end - 3.
        const int bang_at = end - 1 - static_cast<int>(kBang[font - 1].size());
        EXPECT_EQ(columns(h.d(), bang_at, end - 2), kBang[font - 1]);
        EXPECT_EQ(h.bells(), 0);
    }
}

}  // namespace
