#include <gtest/gtest.h>

#include <string>

#include "screen/pages.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;

std::string page_row(const std::array<std::uint8_t, kEditorPageChars>& page, int row) {
    return std::string(page.begin() + row * 80, page.begin() + row * 80 + 80);
}

TEST(EditorPage, AllRowsStandInTheirPlacesAfterStartUp) {
    Harness h("");
    // Rows the frame and the box do not cross read back exactly.
    for (int row : {0, 1}) EXPECT_EQ(h.text_row(0, row), page_row(EDITOR_PAGE, row)) << row;
    // The box's bottom line runs through the top pixel row of row 24 under the F1 label.
    EXPECT_EQ(h.text_row(0, 24).substr(9), page_row(EDITOR_PAGE, 24).substr(9));
    EXPECT_EQ(h.text_row(0, 24)[0], '\xC8');
    for (int row = 4; row <= 19; ++row) {
        std::string text = h.text_row(0, row);
        EXPECT_EQ(text[0], '\xBA') << row;
        EXPECT_EQ(text[79], '\xBA') << row;
    }
    // The label rows, outside the F1 box's two side cells.
    for (int row = 21; row <= 23; ++row) {
        const std::string shown = h.text_row(0, row);
        const std::string want = page_row(EDITOR_PAGE, row);
        EXPECT_EQ(shown.substr(9), want.substr(9)) << row;
        EXPECT_EQ(shown.substr(2, 6), want.substr(2, 6)) << row;
    }
}

TEST(EditorPage, HelpPageFillsRows0To23OfPage1AndRow24IsBlank) {
    Harness h("");
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(h.text_row(1, row),
                  std::string(HELP_PAGE.begin() + row * 80, HELP_PAGE.begin() + row * 80 + 80))
            << row;
    for (int x = 0; x < 640; ++x)
        for (int y = 24 * 14; y < 350; ++y) ASSERT_EQ(h.pc().video().pixel(1, x, y), 0);
    EXPECT_EQ(h.text_row(1, 16).substr(2, 77),
              "6) SHIFT-TAB : Move cursor to start ofnext screen to left, nearest character.");
}

TEST(EditorPage, FrameLinesTicksAndHalfTicksAreWhite) {
    Harness h("");
    for (int y : {39, 100, 161, 222, 283}) {
        for (int x = 32; x <= 607; ++x) ASSERT_EQ(h.pixel(x, y), 15) << x << "," << y;
        EXPECT_NE(h.pixel(31 - 1, y), 15);
    }
    for (int y = 39; y <= 283; ++y) {
        ASSERT_EQ(h.pixel(31, y), 15) << y;
        ASSERT_EQ(h.pixel(608, y), 15) << y;
    }
    for (int x : {223, 224, 415, 416}) {
        for (int j = 1; j <= 3; ++j)
            for (int y = 37 + 61 * j; y < 42 + 61 * j; ++y)
                EXPECT_EQ(h.pixel(x, y), 15) << x << "," << y;
        for (int y : {39, 40, 41, 281, 282, 283}) EXPECT_EQ(h.pixel(x, y), 15) << x << "," << y;
        EXPECT_EQ(h.pixel(x, 42), 0) << "half ticks are three pixels";
        EXPECT_EQ(h.pixel(x, 280), 0);
    }
}

// The box is a 62x45 rectangle at FBOX_REF; moving it erases the old one in colour 0 and
// leaves every label pixel as it was.
TEST(EditorPage, FontBoxMovesToEachLabelAndErasingItKeepsTheLabels) {
    Harness start("");
    for (int font = 1; font <= 6; ++font) {
        Harness h("F" + std::to_string(font));
        const int x0 = 9 + 72 * (font - 1);
        for (int x = x0; x <= x0 + 61; ++x) {
            EXPECT_EQ(h.pixel(x, 292), 12);
            EXPECT_EQ(h.pixel(x, 336), 12);
        }
        for (int y = 292; y <= 336; ++y) {
            EXPECT_EQ(h.pixel(x0, y), 12);
            EXPECT_EQ(h.pixel(x0 + 61, y), 12);
        }
        // Every pixel outside the box's outline is as at start-up, apart from the F1 box
        // (and the one-pixel-right outline that the first selection erased), for font != 1.
        for (int x = 0; x < 640; ++x)
            for (int y = 288; y < 350; ++y) {
                const bool on_box = (x >= x0 && x <= x0 + 61 && (y == 292 || y == 336)) ||
                                    ((x == x0 || x == x0 + 61) && y >= 292 && y <= 336);
                const bool on_f1_box = (x >= 9 && x <= 70 && (y == 292 || y == 336)) ||
                                       ((x == 9 || x == 70) && y >= 292 && y <= 336);
                if (on_box) continue;
                const std::uint8_t want = on_f1_box ? 0 : start.pixel(x, y);
                ASSERT_EQ(h.pixel(x, y), want) << "font " << font << " at " << x << "," << y;
            }
    }
}

TEST(EditorPage, MessagesNeverTouchTheTitleOrTheHelpHint) {
    Harness h("F9 \"n\" Home");  // the erase prompt is showing
    EXPECT_EQ(h.text_row(0, 1).substr(30, 20), "QUELM EDITOR VER 1.0");
    EXPECT_EQ(h.text_row(0, 1).substr(70, 8), "F10=HELP");
    EXPECT_EQ(h.message_field(), "ERASE ALL,YOU SURE ? Y/N");
}

}  // namespace
