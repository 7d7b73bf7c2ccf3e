/*
 * Pins the text form of a message from both sides: what format_message writes is compared
 * literally and read back with parse_message, and damaged text has to be refused at a stated line
 * and column. The round trips go through parsed(), which turns a FormatError into a test failure
 * and otherwise hands back the Message for comparison. Apart from the empty file, the refusal
 * cases are derived from the text of a blank message, so the reported position follows from the
 * one change made to it.
 */
#include "message/message_file.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using message::format_message;
using message::FormatError;
using message::Message;
using message::parse_message;

// An ASSERT_ macro needs a void function, so a refused text is recorded with ADD_FAILURE and a
// default Message is returned; the caller's comparison still runs after that.
Message parsed(std::string_view text) {
    auto result = parse_message(text);
    if (auto* error = std::get_if<FormatError>(&result)) {
        ADD_FAILURE() << message::describe(*error, "text");
        return {};
    }
    return std::get<Message>(result);
}

TEST(MessageFile, ABlankMessageIsFourDisplayLinesOfMarkedUnlitColumns) {
    const std::string text = format_message(message::blank_message());
    std::string expected = "QUELM MESSAGE 1\nfont 1\ncursor 0\n";
    // Each block is an empty line, a marker row and seven dot rows, nine lines together. Bit 7 of
    // a column byte becomes its '^', and bits 0 to 6 become dot rows 0 to 6 from the top.
    for (int k = 0; k < 4; ++k) {
        expected += "\n" + std::string(72, '^') + "\n";
        for (int row = 0; row < 7; ++row) expected += std::string(72, '.') + "\n";
    }
    EXPECT_EQ(text, expected);
    EXPECT_EQ(parsed(text), message::blank_message());
}

TEST(MessageFile, EveryColumnByteRoundTripsInEveryPlace) {
    // Column c of the first message holds byte c, of the second 255 - c (bytes 32 to 255 land
    // in every display line that way), with each font and cursor corner.
    for (int variant = 0; variant < 2; ++variant) {
        Message m;
        // In the first variant columns 256 to 287 wrap round to bytes 0 to 31; in the second,
        // column 256 gives -1, which the cast turns into 255.
        for (int c = 0; c < kColumns; ++c)
            m.columns[c] = static_cast<std::uint8_t>(variant == 0 ? c : 255 - c);
        m.font = variant == 0 ? 6 : 1;
        m.cursor = variant == 0 ? 287 : 0;
        EXPECT_EQ(parsed(format_message(m)), m);
    }
    // The seed is fixed and the standard defines the output of mt19937, so a failing trial comes
    // back with the same values on the next run.
    std::mt19937 random(15);
    for (int trial = 0; trial < 200; ++trial) {
        Message m;
        for (auto& column : m.columns) column = static_cast<std::uint8_t>(random());
        // The remainders keep the font within 1 to 6 and the cursor within 0 to 287; the parser
        // refuses values outside these ranges, so they could not round-trip.
        m.font = 1 + static_cast<int>(random() % 6);
        m.cursor = static_cast<int>(random() % 288);
        ASSERT_EQ(parsed(format_message(m)), m);
    }
}

TEST(MessageFile, ReadsCrlfCommentsAndOneTrailingEmptyLine) {
    Message m = message::blank_message();
    // 0x7F lights all seven dots and has no marker, so this column differs from its blank
    // neighbours in the marker row and in each dot row.
    m.columns[5] = 0x7F;
    m.font = 3;
    m.cursor = 9;
    const std::string lf = format_message(m);
    std::string crlf;
    for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parsed(crlf), m);
    EXPECT_EQ(parsed(lf + "\n"), m);
    EXPECT_EQ(parsed(lf.substr(0, lf.size() - 1)), m);  // no LF after the last row
    std::string commented = lf;
    commented.insert(commented.find("font"), "# shop window, spring\n#\n");
    // The match starts at the LF that ends the cursor line; adding 1 puts the comment after that
    // LF and before the empty line.
    commented.insert(commented.find("\n\n") + 1, "#after the cursor\n");
    EXPECT_EQ(parsed(commented), m);
}

TEST(MessageFile, TheExampleOfTheFormatIsFontOnesAAndBTypedFromColumnZero) {
    Message expected = message::blank_message();
    int column = 0;
    for (const char ch : {'A', 'B'}) {
        // A table entry is a length byte followed by that many columns. Entries start at the
        // space, 0x20, so 'A' (0x41) is entry 33.
        const std::uint8_t* entry = &model::FONT_TABLE1[(ch - 0x20) * model::kFontEntryBytes];
        for (int i = 0; i < entry[0]; ++i) expected.columns[column++] = entry[1 + i];
        expected.columns[column++] = kSpacingColumn;
    }
    // Each capital takes six columns and a spacing column, so the cursor ends on 2 * 7 = 14, and
    // 72 - 14 = 58 blank columns remain in the first marker row.
    expected.cursor = 14;
    const std::string text = format_message(expected);
    EXPECT_TRUE(text.starts_with("QUELM MESSAGE 1\nfont 1\ncursor 14\n\n^......^......" +
                                 std::string(58, '^') +
                                 "\n"
                                 "..###.."))
        << text;
    EXPECT_NE(text.find("\n######.#"), std::string::npos) << text;  // A's bar, B's upright
    EXPECT_EQ(parsed(text), expected);
}

struct BadFile {
    const char* what;
    std::string text;
    long line, column;
    // May match anywhere in the error's text, as "found the line's end" does.
    const char* expected_start;
};

TEST(MessageFile, EachKindOfBadFileIsRefusedWhereItBreaks) {
    const std::string good = format_message(message::blank_message());
    // Replaces the first occurrence of `from` in the good text. If `from` does not occur, replace
    // throws std::out_of_range, so a mistyped case cannot pass unnoticed.
    const auto with = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string marker_row = std::string(72, '^');
    const std::string dot_row = std::string(72, '.');
    const std::vector<BadFile> cases = {
        {"empty file", "", 1, 1, "the file ends here; expected 'QUELM MESSAGE 1'"},
        {"other header", with("QUELM MESSAGE 1", "QUELM MESSAGE 2"), 1, 15,
         "expected 'QUELM MESSAGE 1', found '2'"},
        {"header with a space after", with("MESSAGE 1", "MESSAGE 1 "), 1, 16, "expected"},
        {"font 0", with("font 1", "font 0"), 2, 6, "expected 'font N' with N from 1 to 6"},
        {"font 7", with("font 1", "font 7"), 2, 6, "expected 'font N'"},
        {"font letter", with("font 1", "font x"), 2, 6, "expected 'font N'"},
        {"no font", with("font 1\n", ""), 2, 1, "expected 'font N'"},
        {"cursor 288", with("cursor 0", "cursor 288"), 3, 8,
         "expected 'cursor N' with N from 0 to 287, found '288'"},
        {"cursor with leading zero", with("cursor 0", "cursor 07"), 3, 8, "expected 'cursor N'"},
        {"cursor huge", with("cursor 0", "cursor 99999999999999999999"), 3, 8,
         "expected 'cursor N'"},
        {"cursor negative", with("cursor 0", "cursor -1"), 3, 8, "expected 'cursor N'"},
        {"cursor then garbage", with("cursor 0", "cursor 0 "), 3, 9, "expected 'cursor N'"},
        {"no empty line", with("cursor 0\n\n", "cursor 0\n"), 4, 1,
         "expected an empty line before display line 1"},
        {"bad marker", with("\n^", "\nx"), 5, 1,
         "expected '^' or '.' (the marker row of display line 1, 72 columns), found 'x'"},
        {"short row", with(marker_row, marker_row.substr(1)), 5, 72, "found the line's end"},
        {"long row", with(marker_row, marker_row + "^"), 5, 73,
         "expected the end of the marker row of display line 1 after 72 columns"},
        {"lit as marker", with("\n" + marker_row + "\n" + dot_row, "\n" + marker_row + "\n^"), 6, 1,
         "expected '#' or '.' (dot row 0 of display line 1"},
        {"a byte that is not ASCII", with(dot_row + "\n\n", dot_row.substr(1) + "\xC3\n\n"), 12, 72,
         "found '\\xC3'"},
        {"cut short", good.substr(0, good.size() - 73), 39, 1,
         "the file ends here; expected '#' or '.' (dot row 6 of display line 4"},
        {"two trailing empty lines", good + "\n\n", 41, 1,
         "expected the end of the file after display line 4"},
        {"text after the end", good + "x\n", 40, 1, "expected the end of the file"},
        {"comment inside a display line", with("\n" + marker_row, "\n#\n" + marker_row), 5, 1,
         "expected '^' or '.'"},
    };
    for (const BadFile& bad : cases) {
        auto result = parse_message(bad.text);
        const auto* error = std::get_if<FormatError>(&result);
        // The pointer is null when the text was accepted; ASSERT leaves the test before the lines
        // below dereference it.
        ASSERT_NE(error, nullptr) << bad.what;
        EXPECT_EQ(error->line, bad.line) << bad.what << ": " << error->expected;
        EXPECT_EQ(error->column, bad.column) << bad.what << ": " << error->expected;
        EXPECT_TRUE(error->expected.starts_with(bad.expected_start) ||
                    error->expected.find(bad.expected_start) != std::string::npos)
            << bad.what << ": " << error->expected;
    }
}

TEST(MessageFile, AnErrorNamesFileLineAndColumn) {
    EXPECT_EQ(message::describe({3, 8, "expected x"}, "shop.quelm"), "shop.quelm:3:8: expected x");
}

}  // namespace
