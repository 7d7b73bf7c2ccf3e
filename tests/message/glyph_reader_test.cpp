// Reading typed messages back from their dots alone, as the receiver gets them.
#include "message/glyph_reader.h"

#include <gtest/gtest.h>

#include "host/message/editor_message.h"
#include "message/picture.h"
#include "support/harness.h"
#include "support/held_message.h"

namespace {

using message::GlyphReading;
using message::Message;

using testing_support::held_after;

GlyphReading read_back(
    const Message& m, std::array<bool, kColumns> readable = [] {
        std::array<bool, kColumns> all;
        all.fill(true);
        return all;
    }()) {
    std::array<std::uint8_t, kColumns> dots;
    for (int c = 0; c < kColumns; ++c) dots[c] = m.columns[c] & kDotBits;
    return message::read_glyphs(dots, readable);
}

// Messages of letters, digits, punctuation and single spaces, typed in each font: the columns,
// markers, font and cursor all come back, and the text read types the same message again. A
// reading that explains every column of the text wins over one that leaves a gap in it.
TEST(GlyphReader, TypedMessagesComeBackWholeInEachFont) {
    const std::string texts[] = {"Hello, World! 42", "QUELM signs: 10% off (today) - ask us?",
                                 "open 9-5 & sat 10-2", "ABC xyz 0123456789",
                                 // a space then a narrow glyph, which another font's wider
                                 // glyph with blank columns of its own could be read over
                                 "A |", "A | B"};
    for (int font = 1; font <= 6; ++font)
        for (const std::string& text : texts) {
            const Message sent = held_after(testing_support::typed_in_font(font, text));
            const GlyphReading reading = read_back(sent);
            EXPECT_EQ(reading.message, sent) << "font " << font << ": " << text;
            EXPECT_EQ(held_after(testing_support::typed_in_font(font, reading.text)), sent)
                << "font " << font << ": " << text << " read as " << reading.text;
            ASSERT_EQ(reading.runs.size(), 1u) << text;
            EXPECT_EQ(reading.runs[0].font, font);
            if (font != 5) {
                EXPECT_EQ(reading.text, text) << "font " << font;
            }
        }
}

// Every printable character of every font, each followed by a space so that neighbours
// cannot be read as one glyph, then all of them back to back.
TEST(GlyphReader, EveryGlyphOfEveryFontIsReadBack) {
    for (int font = 1; font <= 6; ++font) {
        std::string all;
        for (char c = '!'; c <= '~'; ++c) all += c;
        for (std::size_t start = 0; start < all.size(); start += 24) {
            std::string spaced;
            for (const char c : all.substr(start, 24)) spaced += std::string(1, c) + " ";
            spaced.pop_back();
            const Message sent = held_after(testing_support::typed_in_font(font, spaced));
            const GlyphReading reading = read_back(sent);
            EXPECT_EQ(reading.message.columns, sent.columns) << "font " << font << ": " << spaced;
            EXPECT_EQ(held_after(testing_support::typed_in_font(font, reading.text)).columns,
                      sent.columns)
                << "font " << font << ": " << spaced << " read as " << reading.text;
        }
    }
}

TEST(GlyphReader, ColumnsNotReceivedAreBlankAndJunkIsNoGlyph) {
    Message sent = held_after(testing_support::typed_in_font(1, "AAAA BBBB CCCC DDDD EEEE FFFF"));
    std::array<bool, kColumns> readable;
    readable.fill(true);
    for (int c = 24; c < 48; ++c) readable[c] = false;  // screen 1 was not received
    const GlyphReading reading = read_back(sent, readable);
    for (int c = 24; c < 48; ++c) EXPECT_EQ(reading.message.columns[c], kBlankColumn) << c;
    for (int c = 0; c < 21; ++c)  // the fourth A is cut by the missing screen
        if (sent.columns[c] & kDotBits) {
            EXPECT_EQ(reading.message.columns[c], sent.columns[c]) << c;
        }
    EXPECT_TRUE(reading.text.starts_with("AAA???")) << reading.text;
    EXPECT_NE(reading.text.find("DDDD EEEE FFFF"), std::string::npos) << reading.text;
    EXPECT_EQ(reading.message.cursor, sent.cursor);

    Message junk = message::blank_message();
    for (int c = 0; c < 3; ++c) junk.columns[c] = c % 2 ? 0x2A : 0x55;  // a checkerboard
    const GlyphReading odd = read_back(junk);
    EXPECT_EQ(odd.text, "???");
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(odd.message.columns[c], 0x80 | junk.columns[c]) << "marked, dots kept";
    EXPECT_EQ(odd.message.columns[3], kBlankColumn);
    EXPECT_EQ(odd.message.cursor, 3);
}

TEST(GlyphReader, AMessageOfTwoFontsIsReadInRunsAndTakesTheFontOfMost) {
    const Message sent = held_after(testing_support::typed_in_font(3, "Big") + " " +
                                    testing_support::typed_in_font(1, " news today"));
    const GlyphReading reading = read_back(sent);
    EXPECT_EQ(reading.message.columns, sent.columns);
    EXPECT_EQ(reading.message.font, 1);
    ASSERT_EQ(reading.runs.size(), 2u) << reading.text;
    EXPECT_EQ(reading.runs[0].font, 3);
    EXPECT_EQ(reading.runs[0].text, "Big ");  // a space goes on in the run before it
    EXPECT_EQ(reading.runs[1].font, 1);
    EXPECT_EQ(reading.runs[1].text, "news today");
    EXPECT_EQ(read_back(message::blank_message()).message, message::blank_message());
}

}  // namespace

// A glyph two fonts share (font 6's "Z" is also font 2's) takes the font of its word, wherever
// the run before it is in the other font.
TEST(GlyphReader, AGlyphOfTwoFontsTakesTheFontOfItsWord) {
    using message::TextRun;
    using testing_support::typed_in_font;
    struct Case {
        std::string script;
        std::vector<TextRun> runs;
    };
    const Case cases[] = {
        {typed_in_font(6, "Zarn!1"), {{6, "Zarn!1"}}},
        {typed_in_font(2, "Hello ") + " " + typed_in_font(6, "Zarn!1"),
         {{2, "Hello "}, {6, "Zarn!1"}}},
        {typed_in_font(6, "Zarn!1") + " " + typed_in_font(2, " Hello"),
         {{6, "Zarn!1 "}, {2, "Hello"}}},
        {typed_in_font(1, "ok ") + " " + typed_in_font(6, "Zarn!1") + " " + typed_in_font(1, " ok"),
         {{1, "ok "}, {6, "Zarn!1 "}, {1, "ok"}}},
        {typed_in_font(2, "Zoo Zarn") + " " + typed_in_font(6, " Zarn!1"),
         {{2, "Zoo Zarn "}, {6, "Zarn!1"}}},
    };
    for (const Case& c : cases) {
        const Message sent = held_after(c.script);
        const GlyphReading reading = read_back(sent);
        EXPECT_EQ(reading.message.columns, sent.columns) << c.script;
        EXPECT_EQ(reading.runs, c.runs) << c.script << " read as " << reading.text;
    }
}

// A picture between typed words is read as one picture character, with its dots and one marker,
// not as the glyphs some of its columns happen to match; the words around it read as typed.
TEST(GlyphReader, APictureBetweenWordsIsReadAsAPicture) {
    Message sent = held_after(testing_support::typed_in_font(1, "Hi "));
    // A 20-column frame with a diagonal, its last column lit, then the rest of the message.
    std::vector<std::uint8_t> frame;
    for (int x = 0; x < 20; ++x)
        frame.push_back(static_cast<std::uint8_t>(x == 0 || x == 19 ? 0x7F : 0x41 | 1u << (x / 3)));
    frame[0] |= 0x80;
    auto with_picture = message::insert_picture(sent, frame);
    ASSERT_TRUE(with_picture) << with_picture.error();
    const Message m = *with_picture;
    const GlyphReading reading = read_back(m);
    EXPECT_EQ(reading.text, "Hi [picture, 20 columns]");
    EXPECT_EQ(reading.runs, (std::vector<message::TextRun>{{1, "Hi [picture, 20 columns]"}}));
    for (int x = 0; x < 20; ++x) EXPECT_EQ(reading.message.columns[sent.cursor + x], frame[x]) << x;
    EXPECT_EQ(reading.message.cursor, sent.cursor + 20);
}
