// Pictures made into message columns: every colour type a PNG may come in, both tone orders,
// transparency, the smallest and the largest picture, and the sizes refused.
#include "message/picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <variant>

#include "png/png_codec.h"
#include "support/png_pictures.h"

namespace {

using testing_support::art;
using testing_support::make_png;
using testing_support::PictureTones;
using testing_support::PngKind;

std::variant<std::vector<std::uint8_t>, std::string> columns_of(
    const std::vector<std::uint8_t>& file) {
    const auto decoded = png::read_png(file, message::kPictureMaxWidth, message::kPictureMaxHeight);
    if (!decoded) return decoded.error();
    const auto columns = message::picture_columns(*decoded);
    if (!columns) return columns.error();
    return *columns;
}

// The message with the picture's columns inserted at its cursor, or why not.
std::variant<message::Message, std::string> inserted_into(const message::Message& m,
                                                          std::span<const std::uint8_t> columns) {
    const auto inserted = message::insert_picture(m, columns);
    if (!inserted) return inserted.error();
    return *inserted;
}

// The column bytes the art's '#' pixels make, with the marker on the first column.
std::vector<std::uint8_t> expected_columns(const std::vector<std::string>& rows) {
    std::vector<std::uint8_t> columns(rows[0].size(), 0);
    columns[0] = 0x80;
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') columns[x] |= static_cast<std::uint8_t>(1u << y);
    return columns;
}

// A 20 x 7 frame with a diagonal: fewer figure pixels than ground pixels.
const std::vector<std::string> kFrame =
    art(20, 7, [](int x, int y) { return y == 0 || y == 6 || x == 0 || x == 19 || x == y * 3; });

TEST(Picture, EveryColourTypeLoadsAsDrawn) {
    const PictureTones dark_on_light{0x102030, 0xF0F0E0};
    const PictureTones light_on_dark{0xFFFF40, 0x200000};
    // Ground transparent, figure opaque: the figure is lit, whichever its tone.
    const std::vector<std::string> on_nothing = {"   #   ", "  ###  ", " ##### ", "#######",
                                                 " ##### ", "  ###  ", "   #   "};
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        PngKind kind;
        PictureTones tones;
    } cases[] = {
        {"palette, dark on light", kFrame, PngKind::kPalette, dark_on_light},
        {"palette, light on dark", kFrame, PngKind::kPalette, light_on_dark},
        {"grey, dark on light", kFrame, PngKind::kGrey, dark_on_light},
        {"grey, light on dark", kFrame, PngKind::kGrey, light_on_dark},
        {"RGBA, light on dark", kFrame, PngKind::kRgba, light_on_dark},
        {"16-bit RGB, dark on light", kFrame, PngKind::kRgb16, dark_on_light},
        {"RGBA, dark figure on transparent", on_nothing, PngKind::kRgba, dark_on_light},
        {"RGBA, light figure on transparent", on_nothing, PngKind::kRgba, light_on_dark},
        {"palette, figure on transparent", on_nothing, PngKind::kPalette, light_on_dark},
        {"1-bit grey with a transparent level", on_nothing, PngKind::kGreyWithTrns, {}},
        {"1 x 7", {"#", ".", "#", ".", ".", ".", "#"}, PngKind::kGrey, dark_on_light},
        {"shorter than the sign stands at the top",
         {"#...", ".#..", "...#"},
         PngKind::kGrey,
         light_on_dark},
        {"288 x 7", art(288, 7, [](int x, int y) { return (x + y) % 5 == 0; }), PngKind::kRgba,
         dark_on_light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto columns = columns_of(make_png(c.rows, c.kind, c.tones));
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(columns))
            << std::get<std::string>(columns);
        EXPECT_EQ(std::get<std::vector<std::uint8_t>>(columns), expected_columns(c.rows));
    }
}

TEST(Picture, TonesSplitAtHalfAndAUniformPictureLightsNothing) {
    // Mid greys either side of half: 0x7F is dark, 0x81 light; the 6 light pixels are fewer.
    std::vector<std::string> rows = art(3, 7, [](int x, int y) { return x == 1 && y < 6; });
    auto split = columns_of(make_png(rows, PngKind::kGrey, {0x818181, 0x7F7F7F}));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(split), expected_columns(rows));
    // As many of one tone as of the other: dark on light.
    auto tie = columns_of(
        make_png({"#.", "#.", "#.", ".#", ".#", ".#", "##"}, PngKind::kRgba, {0xFFFFFF, 0x000000}));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(tie),
              expected_columns({".#", ".#", ".#", "#.", "#.", "#.", ".."}));
    auto uniform = columns_of(make_png(art(5, 7, [](int, int) { return true; }), PngKind::kGrey));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(uniform),
              (std::vector<std::uint8_t>{0x80, 0, 0, 0, 0}));
}

TEST(Picture, TooBigOrBrokenPicturesSayWhat) {
    struct Case {
        std::vector<std::uint8_t> file;
        std::string said;
    } cases[] = {
        {make_png(art(289, 7, [](int, int) { return false; }), PngKind::kGrey),
         "289 x 7 pixels, too wide"},
        {make_png(art(20, 8, [](int, int) { return false; }), PngKind::kGrey),
         "20 x 8 pixels, too tall"},
        {make_png(art(3000, 3000, [](int, int) { return false; }), PngKind::kGrey),
         "3000 x 3000 pixels, too wide and too tall"},
        {{'G', 'I', 'F', '8', '9', 'a'}, "not a PNG picture"},
    };
    std::vector<std::uint8_t> cut = make_png(kFrame, PngKind::kRgba);
    cut.erase(cut.end() - 30, cut.end());
    for (const Case& c : cases) {
        auto columns = columns_of(c.file);
        ASSERT_TRUE(std::holds_alternative<std::string>(columns)) << c.said;
        EXPECT_NE(std::get<std::string>(columns).find(c.said), std::string::npos)
            << std::get<std::string>(columns);
    }
    auto damaged = columns_of(cut);
    ASSERT_TRUE(std::holds_alternative<std::string>(damaged));
    EXPECT_NE(std::get<std::string>(damaged).find("damaged"), std::string::npos);
}

// A chunk's length, type and data, its CRC after them, put in `file` before its IDAT.
std::vector<std::uint8_t> with_chunk_before_data(std::vector<std::uint8_t> file, const char type[4],
                                                 std::uint32_t declared, std::size_t data_bytes) {
    std::vector<std::uint8_t> chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(declared >> shift));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.resize(chunk.size() + data_bytes, 'x');
    const uLong crc = crc32(0L, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    constexpr std::size_t kAfterHeader = 8 + 25;  // the signature and the IHDR chunk
    file.insert(file.begin() + kAfterHeader, chunk.begin(), chunk.end());
    return file;
}

// Chunks the picture does not need are skipped as they are read: a text or private chunk of
// megabytes costs no buffer and the picture loads as drawn, and a tiny file whose text chunk
// declares 2 GB is refused as cut short without 2 GB being taken for it first.
TEST(Picture, AncillaryChunksOfAnySizeCostNothing) {
    const std::vector<std::uint8_t> plain = make_png(kFrame, PngKind::kGreyWithTrns);
    for (const char* type : {"tEXt", "zTXt", "iCCP", "quIt"}) {
        auto columns = columns_of(with_chunk_before_data(plain, type, 3u << 20, 3u << 20));
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(columns)) << type;
        EXPECT_EQ(std::get<std::vector<std::uint8_t>>(columns), expected_columns(kFrame)) << type;
    }
    std::vector<std::uint8_t> declared = with_chunk_before_data(plain, "tEXt", 0x7FFFFFF0u, 0);
    declared.resize(8 + 25 + 8);  // nothing after the chunk's type
    auto refused = columns_of(declared);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find("the file ends too early"), std::string::npos)
        << std::get<std::string>(refused);
}

TEST(Picture, InsertedAtTheCursorMovesTheColumnsRightOrSaysHowManyAreFree) {
    const std::vector<std::uint8_t> picture = {0x80 | 0x7F, 0x41, 0x7F};
    message::Message m = message::blank_message();
    for (int c = 0; c < 10; ++c) m.columns[static_cast<std::size_t>(c)] = 0x81;  // ten lit columns
    m.cursor = 4;
    auto inserted = inserted_into(m, picture);
    ASSERT_TRUE(std::holds_alternative<message::Message>(inserted));
    const message::Message& after = std::get<message::Message>(inserted);
    EXPECT_EQ(after.cursor, 7);
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(after.columns[static_cast<std::size_t>(c)],
                  c < 4 || c >= 7 ? 0x81 : picture[static_cast<std::size_t>(c - 4)])
            << "column " << c;
    EXPECT_EQ(after.columns[13], kBlankColumn);

    // Lit columns near the end: only the unlit ones after them may go.
    m.columns[280] = 0x01;
    auto refused = inserted_into(m, std::vector<std::uint8_t>(8, 0x80));
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find("8 columns wide and 7 columns are free"),
              std::string::npos)
        << std::get<std::string>(refused);
    EXPECT_TRUE(std::holds_alternative<message::Message>(
        inserted_into(m, std::vector<std::uint8_t>(7, 0x80))));
    // Near the end of a blank message the picture itself must fit before column 288.
    message::Message blank = message::blank_message();
    blank.cursor = 285;
    EXPECT_EQ(message::free_columns_at_cursor(blank), 3);
    auto at_end = inserted_into(blank, picture);
    ASSERT_TRUE(std::holds_alternative<message::Message>(at_end));
    EXPECT_EQ(std::get<message::Message>(at_end).cursor, 287);
    EXPECT_EQ(std::get<message::Message>(at_end).columns[287], 0x7F);
}

}  // namespace
