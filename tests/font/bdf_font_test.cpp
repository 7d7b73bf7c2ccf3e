// The BDF reader and text drawn in a BDF font: the fixture's text with placeholder boxes, the
// six editor fonts out as BDF and back as the editor types them, and bad fonts refused by line.
#include "font/bdf_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "font/editor_font_bdf.h"
#include "font/text_columns.h"
#include "model/font_tables.h"
#include "support/bdf_fixture.h"
#include "support/columns.h"
#include "support/harness.h"
#include "support/model_fixture.h"

namespace {

using testing_support::Columns;

font::BdfFont read_font(std::string_view text) {
    auto read = font::read_bdf(text);
    if (const std::string* bad = std::get_if<std::string>(&read)) {
        ADD_FAILURE() << *bad;
        return {};
    }
    return std::get<font::BdfFont>(read);
}

// The columns `text` draws in `font` on rows 0 to 6 (or all of a shorter font).
font::TextColumns drawn(const font::BdfFont& font, std::string_view text,
                        std::optional<font::RowRange> rows = std::nullopt) {
    auto range = font::sign_rows(font, rows);
    EXPECT_TRUE(std::holds_alternative<font::RowRange>(range));
    auto made = font::text_columns(font, text, std::get<font::RowRange>(range));
    if (const std::string* bad = std::get_if<std::string>(&made)) {
        ADD_FAILURE() << *bad;
        return {};
    }
    return std::get<font::TextColumns>(made);
}

Columns art_columns(const std::string_view (&art)[7]) {
    Columns columns(art[0].size(), 0);
    for (int row = 0; row < 7; ++row)
        for (std::size_t x = 0; x < art[row].size(); ++x)
            if (art[row][x] == '#') columns[x] |= static_cast<std::uint8_t>(1u << row);
    columns[0] |= model::kMarker;
    return columns;
}

TEST(BdfText, TheFixturesTextIsDrawnWithABoxForEachCharacterItLacks) {
    const font::BdfFont font = read_font(testing_support::kFixtureBdf);
    EXPECT_EQ(font.name, "-Test-Test Sans-Medium-R-Normal--7-70-75-75-P-50-ISO10646-1");
    EXPECT_EQ(font.height(), 7);
    EXPECT_EQ(font.glyphs.size(), 7u);  // the unencoded glyph is left out
    const font::TextColumns made = drawn(font, testing_support::kFixtureText);
    EXPECT_EQ(made.columns, art_columns(testing_support::kFixtureTextArt));
    EXPECT_EQ(made.missing, (std::vector<char32_t>{0x0160, 0x20AC}));
    EXPECT_TRUE(made.cut.empty());
    EXPECT_EQ(font::describe_character(0x0160), "\xC5\xA0 (U+0160)");
}

// A font taller than the sign is refused with its size, and seven of its rows can be chosen.
TEST(BdfText, ATallerFontIsRefusedWithItsSizeOrCutToTheRowsNamed) {
    std::string tall(testing_support::kFixtureBdf);
    tall.replace(tall.find("FONT_ASCENT 6"), 13, "FONT_ASCENT 8");
    tall.replace(tall.find("FONT_DESCENT 1"), 14, "FONT_DESCENT 2");
    const font::BdfFont font = read_font(tall);
    auto refused = font::sign_rows(font, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find("10 rows tall (FONT_ASCENT 8 + FONT_DESCENT 2)"),
              std::string::npos)
        << std::get<std::string>(refused);
    EXPECT_NE(std::get<std::string>(refused).find("--font-rows"), std::string::npos);
    // Rows 2 to 8 of the taller font are the fixture's seven rows.
    EXPECT_EQ(drawn(font, testing_support::kFixtureText, font::RowRange{2, 7}).columns,
              art_columns(testing_support::kFixtureTextArt));
    // Rows 3 to 8: Å's ring on row 2 is left out and the warning can say so.
    const font::TextColumns cut = drawn(font, "\xC3\x85", font::RowRange{3, 6});
    EXPECT_EQ(cut.cut, std::vector<char32_t>{0xC5});
    for (auto rows : {font::RowRange{5, 6}, font::RowRange{0, 8}, font::RowRange{-1, 3}})
        EXPECT_TRUE(std::holds_alternative<std::string>(font::sign_rows(font, rows)));
}

TEST(BdfText, BadTextIsRefused) {
    const font::BdfFont font = read_font(testing_support::kFixtureBdf);
    const struct {
        std::string text;
        const char* said;
    } cases[] = {
        {"", "empty"},
        {"ut\xC3", "byte 3 of the text is no UTF-8"},
        {"\xED\xA0\x80", "byte 1"},  // a surrogate
        {std::string(60, 'u'), "300 columns wide"},
    };
    for (const auto& c : cases) {
        auto made = font::text_columns(font, c.text, {0, 7});
        ASSERT_TRUE(std::holds_alternative<std::string>(made)) << c.said;
        EXPECT_NE(std::get<std::string>(made).find(c.said), std::string::npos)
            << std::get<std::string>(made);
    }
}

// Every glyph of the six fonts, written as BDF and read back, draws the columns the editor
// types for it: typed through the real editor a run of characters at a time.
TEST(BdfText, TheSixFontsGoOutAsBdfAndComeBackAsTheEditorTypesThem) {
    for (int f = 1; f <= model::kFontCount; ++f) {
        SCOPED_TRACE("font " + std::to_string(f));
        const std::string bdf = font::editor_font_bdf(f);
        const font::BdfFont font = read_font(bdf);
        EXPECT_EQ(font.glyphs.size(), static_cast<std::size_t>(model::kGlyphCount));
        EXPECT_EQ(font.height(), model::kGlyphRows);
        EXPECT_NE(bdf.find("FAMILY_NAME \"" + font::editor_font_name(f) + "\""), std::string::npos);
        std::string chunk;
        Columns expected;
        const auto check_chunk = [&] {
            testing_support::Harness h(testing_support::typed_in_font(f, chunk));
            EXPECT_EQ(testing_support::columns(h.d(), 0, static_cast<int>(expected.size()) - 1),
                      expected)
                << chunk;
            // The whole run drawn at once has the same dots, one character.
            const font::TextColumns whole = drawn(font, chunk);
            ASSERT_EQ(whole.columns.size(), expected.size()) << chunk;
            for (std::size_t c = 0; c < expected.size(); ++c)
                EXPECT_EQ(whole.columns[c] & kDotBits, expected[c] & kDotBits) << chunk << c;
            chunk.clear();
            expected.clear();
        };
        for (int code = model::kFirstGlyphCode; code <= model::kLastGlyphCode; ++code) {
            const std::string one(1, static_cast<char>(code));
            const font::TextColumns alone = drawn(font, one);
            EXPECT_TRUE(alone.missing.empty() && alone.cut.empty()) << one;
            if (expected.size() + alone.columns.size() > 280) check_chunk();
            chunk += one;
            expected.insert(expected.end(), alone.columns.begin(), alone.columns.end());
        }
        check_chunk();
    }
}

// The font's own gap: a glyph whose advance leaves no blank column gets one.
TEST(BdfText, GlyphsAdvanceByTheirWidthsWithOneBlankColumnWhereTheFontLeavesNone) {
    const font::BdfFont font = read_font(testing_support::kFixtureBdf);
    EXPECT_EQ(drawn(font, "u").columns.size(), 5u);     // DWIDTH 5, four columns of dots
    EXPECT_EQ(drawn(font, "t").columns.size(), 4u);     // DWIDTH 3 filled to its edge
    EXPECT_EQ(drawn(font, "r").columns.size(), 5u);     // dots from column 1 (BBX x offset)
    EXPECT_EQ(drawn(font, " ").columns.size(), 4u);     // no dots at all
    EXPECT_EQ(drawn(font, "\t\n").columns.size(), 8u);  // drawn as spaces
}

// Each refusal names the line where the font goes wrong.
TEST(BdfReader, BadFontsAreRefusedWithTheirLineNumber) {
    const std::string good(testing_support::kFixtureBdf);
    const auto with = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    std::string many_glyphs = "STARTFONT 2.1\nFONTBOUNDINGBOX 1 1 0 0\nCHARS 65536\n";
    for (int i = 0; i < 65537; ++i)
        many_glyphs += "STARTCHAR g\nENCODING " + std::to_string(i) +
                       "\nDWIDTH 1 0\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
    const struct {
        std::string text;
        const char* said;
    } cases[] = {
        {good.substr(0, good.find("90\n") + 3),
         "line 50: the file ends before the 4 bitmap rows of the glyph u (line 44)"},
        {with("A0\n", "A00\n"),
         "line 27: the glyph r (line 21): the bitmap row A00 is longer than the BBX width 3"},
        {with("A0\n", "A\n"), "line 27: the glyph r (line 21): the bitmap row A is shorter"},
        {with("A0\n", "G0\n"), "line 27: the glyph r (line 21): the bitmap row G0 is not hex"},
        {with("80\n80\nENDCHAR", "80\nENDCHAR"),
         "line 30: the glyph r (line 21): bitmap row 4 of 4"},
        {with("CHARS 8", "CHARS 1000000"), "line 13: CHARS 1000000: a font may have 0 to 65536"},
        {with("CHARS 8", "CHARS 7"), "line 95: more glyphs than CHARS 7"},
        {with("CHARS 8", "CHARS 9"), "line 103: CHARS says 9 glyphs, the font has 8"},
        {with("BBX 3 4 1 0", "BBX 3000 4000 1 0"), "line 25: BBX 3000 x 4000 is larger than"},
        {with("BBX 3 4 1 0", "BBX 3 4 1 99999999999"), "line 25: BBX takes 4 whole numbers"},
        {with("FONTBOUNDINGBOX 5 7 0 -1", "FONTBOUNDINGBOX 5 700 0 -1"), "line 5: FONTBOUNDINGBOX"},
        {with("DWIDTH 5 0", "DWIDTH -5 0"), "line 24: DWIDTH -5 0"},
        {with("\"ISO10646\"\nCHARSET_ENCODING \"1\"", "\"ISO8859\"\nCHARSET_ENCODING \"2\""),
         "line 8: the glyphs are encoded as ISO8859-2, not Unicode"},
        {with("ENCODING 116", "ENCODING 114"), "has the ENCODING 114 of the glyph r"},
        {with("ENCODING 116", "ENCODING 1114112"), "line 33: ENCODING 1114112 is no Unicode"},
        {with("ENDFONT", ""), "line 103: the file ends before ENDFONT"},
        {with("ENDCHAR\nSTARTCHAR t", "STARTCHAR t"),
         "line 31: the glyph r (line 21): expected ENDCHAR"},
        {with("FONT_DESCENT 1\n", ""), "only one of FONT_ASCENT and FONT_DESCENT"},
        {"hello\n", "line 1: not a BDF font"},
        {"\n\nCOMMENT nothing else\n", "line 1: the file is empty: no STARTFONT line"},
        {"STARTFONT 2.1\n" + std::string(5000, 'C') + "\n", "line 2: a line longer than 4096"},
        {many_glyphs, "line 458756: more glyphs than CHARS 65536"},
    };
    for (const auto& c : cases) {
        auto read = font::read_bdf(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.said;
        EXPECT_NE(std::get<std::string>(read).find(c.said), std::string::npos)
            << std::get<std::string>(read);
    }
}

// Debian's 5x7 from xfonts-base, when a BDF copy of it is on this machine.
TEST(BdfText, TheFiveBySevenFixedFontDrawsTextWhenInstalledAsBdf) {
    std::string path;
    for (const char* candidate :
         {"/usr/share/fonts/X11/misc/5x7.bdf", "/usr/share/fonts/X11/misc/5x7-ISO10646-1.bdf",
          "/usr/share/fonts/X11/misc/5x7-ISO8859-1.bdf"})
        if (std::filesystem::exists(candidate)) path = candidate;
    if (path.empty())
        GTEST_SKIP() << "no BDF copy of xfonts-base's 5x7 here (it is installed as .pcf.gz only)";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const font::BdfFont font = read_font(text.str());
    EXPECT_EQ(font.height(), 7);
    const font::TextColumns made = drawn(font, "Sign \xC3\x85");
    EXPECT_TRUE(made.missing.empty());
    EXPECT_GT(made.columns.size(), 20u);
}

}  // namespace
