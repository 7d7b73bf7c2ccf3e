/*
 * Checks the first screen: an empty script ends the run at the first key wait, leaving only
 * start-up's work.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

using testing_support::Harness;

TEST(Startup, ShowsTheEditorPageWithAnEmptyMessageAndTheCursorOnColumnZero) {
    Harness h("");
    EXPECT_EQ(h.text_row(0, 1).substr(30, 20), "QUELM EDITOR VER 1.0");
    EXPECT_EQ(h.shown_cursor(), 0);
    for (int c = 0; c < kColumns; ++c) EXPECT_EQ(h.d().CHAR_BUF[c], kBlankColumn);
    EXPECT_EQ(h.bells(), 0);
}
