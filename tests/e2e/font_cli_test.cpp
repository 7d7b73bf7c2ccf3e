// Fonts as files through the real program: the six fonts written as BDF and a glyph sheet, text
// drawn in a BDF font put in at the cursor headless, and bad fonts and options refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "font/font_sheet.h"
#include "message/message_file.h"
#include "model/font_tables.h"
#include "png/png_codec.h"
#include "support/bdf_fixture.h"
#include "support/columns.h"
#include "support/programs.h"
#include "support/test_files.h"

namespace {

using testing_support::quelm_command;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::TempDir;

message::Message font_cli_message(const std::string& path) {
    auto parsed = message::parse_message(read_file(path));
    EXPECT_TRUE(std::holds_alternative<message::Message>(parsed)) << path;
    return std::holds_alternative<message::Message>(parsed) ? std::get<message::Message>(parsed)
                                                            : message::blank_message();
}

std::string write_fixture_font(const TempDir& dir, const std::string& name, std::string_view text) {
    const std::string path = dir.path(name);
    std::ofstream(path) << text;
    return path;
}

// A font written out by --export-font draws, through --insert-text, the dots that typing the
// same text in that font makes; the message file is byte for byte the same but for the markers
// inside the text, which is one character.
TEST(FontCli, AnExportedFontDrawsTextAsTheEditorTypesIt) {
    TempDir dir;
    const std::string text = "Hello, World! 42 {ok}";
    for (int font = 1; font <= 6; ++font) {
        SCOPED_TRACE("font " + std::to_string(font));
        const std::string bdf = dir.path("font" + std::to_string(font) + ".bdf");
        const auto exported =
            run_command(quelm_command("--export-font " + std::to_string(font) + " " + quoted(bdf)));
        ASSERT_EQ(exported.status, 0) << exported.err;
        const auto typed = run_command(
            "printf '%s' " + quoted("F" + std::to_string(font) + " \"" + text + "\"") + " | " +
            quelm_command("--headless --keys - --save " + quoted(dir.path("typed.quelm"))));
        ASSERT_EQ(typed.status, 0) << typed.err;
        const auto drawn =
            run_command(quelm_command("--headless --insert-text " + quoted(text) + " --font-file " +
                                      quoted(bdf) + " --save " + quoted(dir.path("drawn.quelm"))));
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_EQ(drawn.err, "");
        const message::Message a = font_cli_message(dir.path("typed.quelm"));
        const message::Message b = font_cli_message(dir.path("drawn.quelm"));
        EXPECT_EQ(b.cursor, a.cursor);
        for (int c = 0; c < kColumns; ++c)
            EXPECT_EQ(b.columns[c] & kDotBits, a.columns[c] & kDotBits) << c;
        EXPECT_EQ(b.columns[0], a.columns[0]);
        for (int c = 1; c < b.cursor; ++c) EXPECT_EQ(b.columns[c] & model::kMarker, 0) << c;
    }
}

// The fixture's "Šutr ÅÄÖ €" goes in at the cursor, Š and € as boxes named in the warning.
TEST(FontCli, TextInABdfFontGoesInAtTheCursorWithEveryMissingCharacterNamed) {
    TempDir dir;
    const std::string font = write_fixture_font(dir, "test-sans.bdf", testing_support::kFixtureBdf);
    const auto r = run_command(
        "echo 'F1 \"A\"' | " +
        quelm_command("--headless --keys - --insert-text " + quoted(testing_support::kFixtureText) +
                      " --font-file " + quoted(font) + " --save " + quoted(dir.path("m.quelm"))));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("test-sans.bdf' has no glyph for \xC5\xA0 (U+0160), \xE2\x82\xAC "
                         "(U+20AC): drawn as a box"),
              std::string::npos)
        << r.err;
    // The text goes in at the cursor of the start message, and the cursor after it: what the
    // script types comes after the text.
    const message::Message m = font_cli_message(dir.path("m.quelm"));
    for (int x = 0; x < 52; ++x) {
        std::uint8_t dots = x == 0 ? model::kMarker : 0;
        for (int row = 0; row < 7; ++row)
            if (testing_support::kFixtureTextArt[row][static_cast<std::size_t>(x)] == '#')
                dots |= static_cast<std::uint8_t>(1u << row);
        EXPECT_EQ(m.columns[static_cast<std::size_t>(x)], dots) << x;
    }
    const testing_support::Columns after(m.columns.begin() + 52, m.columns.begin() + 58);
    EXPECT_EQ(after, testing_support::kFont1A);
    EXPECT_EQ(m.cursor, 59);
}

TEST(FontCli, BadFontsTextAndOptionsAreNamedAndNothingRuns) {
    TempDir dir;
    const std::string good = write_fixture_font(dir, "good.bdf", testing_support::kFixtureBdf);
    std::string text(testing_support::kFixtureBdf);
    const std::string cut =
        write_fixture_font(dir, "cut.bdf", text.substr(0, text.find("90\n") + 3));
    std::string tall_text = text;
    tall_text.replace(tall_text.find("FONT_ASCENT 6"), 13, "FONT_ASCENT 9");
    const std::string tall = write_fixture_font(dir, "tall.bdf", tall_text);
    std::string wide_row = text;
    wide_row.replace(wide_row.find("A0\n"), 3, "A000\n");
    const std::string wide = write_fixture_font(dir, "wide.bdf", wide_row);
    // Lit dots at the end of the message: no room for the text.
    message::Message full = message::blank_message();
    full.columns[280] = 0x01;
    std::ofstream(dir.path("full.quelm")) << message::format_message(full);
    const std::string insert = "--headless --insert-text ut --font-file ";
    const struct {
        std::string args;
        std::string said;
    } cases[] = {
        {insert + quoted(cut), "cut.bdf': line 50: the file ends before the 4 bitmap rows"},
        {insert + quoted(wide),
         "wide.bdf': line 27: the glyph r (line 21): the bitmap row A000 is "
         "longer than the BBX width 3"},
        {insert + quoted(tall),
         "is 10 rows tall (FONT_ASCENT 9 + FONT_DESCENT 1) and the sign has "
         "7: choose seven of its rows with --font-rows FIRST-LAST (0 to 9)"},
        {insert + quoted(tall) + " --font-rows 5-11", "--font-rows 5-11 lies outside the font"},
        {insert + quoted(dir.path("none.bdf")), "none.bdf"},
        {insert + quoted(good) + " --load " + quoted(dir.path("full.quelm")),
         "the text, 9 columns in"},
        {"--headless --insert-text ut", "--insert-text needs --font-file FONT.bdf"},
        {"--headless --font-file " + quoted(good), "--font-file needs --insert-text"},
        {"--headless --insert-text '' --font-file " + quoted(good),
         "--insert-text needs some text"},
        {"--headless --insert-text " + quoted(std::string("a\xFF")) + " --font-file " +
             quoted(good),
         "byte 2 of the text is no UTF-8"},
        {insert + quoted(good) + " --font-rows 3",
         "--font-rows takes the font's rows as FIRST-LAST"},
        {insert + quoted(good) + " --font-rows 0-7", "--font-rows takes"},
        {"--export-font 7 " + quoted(dir.path("x.bdf")),
         "--export-font takes a font number from 1 to 6"},
        {"--export-font 1", "--export-font N needs the BDF file to write"},
        {"--export-font 1 " + quoted(dir.path("x.bdf")) + " --headless", "take no other option"},
        {"--font-sheet " + quoted(dir.path("no/such/folder/s.png")), "s.png"},
    };
    for (const auto& c : cases) {
        const bool headless = c.args.starts_with("--headless");
        const auto r = run_command(quelm_command(
            c.args + (headless ? " --save " + quoted(dir.path("never.quelm")) : std::string())));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path("never.quelm"))) << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir.path("x.bdf"))) << c.args;
    }
}

// The receiver reads text drawn in a font of the user's back as the picture it is, between the
// typed text around it.
TEST(FontCli, TheReceiverReadsTextInAUserFontAsAPicture) {
    TempDir dir;
    const std::string font = write_fixture_font(dir, "test-sans.bdf", testing_support::kFixtureBdf);
    const auto typed =
        run_command("echo 'F1 \"Hi \"' | " +
                    quelm_command("--headless --keys - --save " + quoted(dir.path("hi.quelm"))));
    ASSERT_EQ(typed.status, 0) << typed.err;
    const auto sent = run_command(
        "echo '\" there\" F8' | " +
        quelm_command("--headless --keys - --load " + quoted(dir.path("hi.quelm")) +
                      " --insert-text " + quoted(testing_support::kFixtureText) + " --font-file " +
                      quoted(font) + " --wav " + quoted(dir.path("o.wav"))));
    ASSERT_EQ(sent.status, 0) << sent.err;
    const auto received = run_command(testing_support::decoder_command(quoted(dir.path("o.wav"))));
    ASSERT_EQ(received.status, 0) << received.err;
    // 52 columns drawn, the last of them the blank one after the box for the euro sign.
    EXPECT_NE(received.out.find("text: \"Hi [picture, 51 columns] there\" (font 1)"),
              std::string::npos)
        << received.out;
}

// The glyph sheet: a PNG with every dot of every glyph of the six fonts drawn once.
TEST(FontCli, TheGlyphSheetDrawsEveryDotOfTheSixFonts) {
    TempDir dir;
    const std::string sheet = dir.path("sheet.png");
    const auto r = run_command(quelm_command("--font-sheet " + quoted(sheet) + " --export-font 2 " +
                                             quoted(dir.path("f2.bdf"))));
    ASSERT_EQ(r.status, 0) << r.err;
    // The font written with the sheet is the one written to standard output, read from a pipe.
    const auto piped = run_command(quelm_command("--export-font 2 -") + " | " +
                                   quelm_command("--headless --insert-text x --font-file -"));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(run_command(quelm_command("--export-font 2 -")).out, read_file(dir.path("f2.bdf")));
    const std::string bytes = read_file(sheet);
    auto decoded = png::read_png(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 4096, 4096);
    ASSERT_TRUE(std::holds_alternative<message::RgbaPicture>(decoded));
    const message::RgbaPicture& picture = std::get<message::RgbaPicture>(decoded);
    const message::PaletteColour dot = font::kSheetPalette[font::kSheetDot];
    long dot_pixels = 0;
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
        dot_pixels += picture.rgba[i] == dot.r && picture.rgba[i + 1] == dot.g &&
                      picture.rgba[i + 2] == dot.b;
    long lit = 0;
    for (const model::FontTable* table : model::kFontTables)
        for (int g = 0; g < model::kGlyphCount; ++g)
            for (int c = 1; c <= (*table)[g * model::kFontEntryBytes]; ++c)
                lit += __builtin_popcount((*table)[g * model::kFontEntryBytes + c] & kDotBits);
    EXPECT_EQ(dot_pixels, lit * 9);  // each dot 3 x 3 pixels
    EXPECT_GT(picture.width, 1000);
}

}  // namespace
