/*
 * Checks the editor's data area against the emulated screen and prepares known contents for tests.
 * lay_message writes the column buffer directly and then calls the editor's own update routines,
 * after which shows_message can compare the screen with the buffer. The remaining functions
 * produce expected columns or key scripts without changing the editor.
 */
#include "support/model_fixture.h"

#include <algorithm>
#include <cstring>

#include "model/font_tables.h"
#include "screen/view.h"

namespace testing_support {

::testing::AssertionResult shows_message(const pc::VideoBios& video, const DataArea& d) {
    for (int column = 0; column < kColumns; ++column) {
        const int shown = screen_dots(video, column);
        // Only the dot bits can be compared with the screen; the marker bit is left out.
        const int held = d.CHAR_BUF[column] & kDotBits;
        if (shown != held) {
            return ::testing::AssertionFailure() << "column " << column << " shows dots 0x"
                                                 << std::hex << shown << " but holds 0x" << held;
        }
    }
    const int cursor = screen_cursor(video);
    if (cursor != d.NEW_CURSOR) {
        return ::testing::AssertionFailure()
               << "cursor shown on " << cursor << " (-1: none or several), NEW_CURSOR "
               << d.NEW_CURSOR;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult model_is_settled(const DataArea& d) {
    if (d.NEW_CURSOR > kLastColumn)
        return ::testing::AssertionFailure() << "NEW_CURSOR " << d.NEW_CURSOR;
    if (d.OLD_CURSOR != d.NEW_CURSOR) {
        return ::testing::AssertionFailure()
               << "OLD_CURSOR " << d.OLD_CURSOR << ", NEW_CURSOR " << d.NEW_CURSOR;
    }
    for (int column = 0; column < kColumns; ++column) {
        if (d.CHAR_OLD[column] != d.CHAR_BUF[column]) {
            return ::testing::AssertionFailure()
                   << "CHAR_OLD differs from CHAR_BUF at column " << column;
        }
    }
    // Fonts are numbered from 1, so 0 is as wrong as a number past the last.
    if (d.FONTBASE < 1 || d.FONTBASE > model::kFontCount) {
        return ::testing::AssertionFailure()
               << "FONTBASE " << d.FONTBASE << " is none of the six fonts";
    }
    return ::testing::AssertionSuccess();
}

// Each table entry has a fixed size and starts with its column count: an entry beginning with 5
// yields the five bytes after it. Neither `font` nor `ch` is checked, so both must lie within the
// tables.
Columns glyph_of(int font, char ch) {
    const model::FontTable& table = *model::kFontTables[font - 1];
    const std::size_t entry =
        static_cast<std::size_t>(ch - model::kFirstGlyphCode) * model::kFontEntryBytes;
    return {table.begin() + entry + 1, table.begin() + entry + 1 + table[entry]};
}

Columns columns(const DataArea& d, int from, int to) {
    return {d.CHAR_BUF + from, d.CHAR_BUF + to + 1};
}

// `message` must fit into CHAR_BUF, as the copy has no bound. Blanking first removes what an
// earlier, longer message left. The buffer is complete before UPDATE_SCREEN runs, and NEW_CURSOR
// is set before UPDATE_CURSOR.
void lay_message(Harness& h, std::span<const std::uint8_t> message, int cursor) {
    DataArea& d = h.d();
    std::fill(std::begin(d.CHAR_BUF), std::end(d.CHAR_BUF), kBlankColumn);
    std::copy(message.begin(), message.end(), d.CHAR_BUF);
    d.TEMP_CURSOR = 0;
    d.THRESHOLD = kCompareMode;
    UPDATE_SCREEN(h.editor());
    d.NEW_CURSOR = static_cast<std::uint16_t>(cursor);
    UPDATE_CURSOR(h.editor());
}

// The dots run from 1 to 127 and start over at column 127, so no column is blank and neighbours
// always differ.
Columns patterned_message() {
    std::vector<std::uint8_t> message(kColumns);
    for (int column = 0; column < kColumns; ++column)
        message[column] = static_cast<std::uint8_t>(model::kMarker | (column % 127 + 1));
    return message;
}

// Each token ends in a space, so that results can be joined as cursor_to does; a count of 0 gives
// an empty script.
std::string repeat(const std::string& key, int count) {
    std::string script;
    for (int k = 0; k < count; ++k) script += key + " ";
    return script;
}

// A column of two screen widths plus 3 becomes two Tabs and three Rights.
std::string cursor_to(int column) {
    return repeat("Tab", column / kScreenColumns) + repeat("Right", column % kScreenColumns);
}

}  // namespace testing_support
