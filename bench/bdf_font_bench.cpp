// How fast a BDF font at the reader's limits is read, and text drawn in it: the most glyphs
// (65536 of one pixel, 4 MiB), and the biggest glyphs (64 x 64 pixels, as many as fit in the
// 16 MiB --font-file reads). The target is under a second for each, in memory that the file's
// size bounds (the bitmaps held are under half its bytes).
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "font/bdf_font.h"
#include "font/text_columns.h"

namespace {

const std::string kHeader =
    "STARTFONT 2.1\nFONTBOUNDINGBOX 64 64 0 -1\nSTARTPROPERTIES 2\nFONT_ASCENT 6\n"
    "FONT_DESCENT 1\nENDPROPERTIES\n";

std::string glyph_text(int code, int side) {
    std::string glyph = "STARTCHAR g\nENCODING " + std::to_string(code) + "\nDWIDTH 6 0\nBBX " +
                        std::to_string(side) + " " + std::to_string(side) + " 0 -1\nBITMAP\n";
    const std::string row(static_cast<std::size_t>((side + 7) / 8 * 2), 'F');
    for (int r = 0; r < side; ++r) glyph += row + "\n";
    return glyph + "ENDCHAR\n";
}

// A font of as many glyphs of `side` pixels as fit in 16 MiB, at most 65536.
std::string font_of(int side) {
    const std::size_t per_glyph = glyph_text(0x10000, side).size();
    const std::size_t room = font::kMaxBdfBytes - kHeader.size() - 64;
    const int count = static_cast<int>(std::min<std::size_t>(room / per_glyph, font::kMaxGlyphs));
    std::string text = kHeader + "CHARS " + std::to_string(count) + "\n";
    for (int code = 0; code < count; ++code) text += glyph_text(code, side);
    return text + "ENDFONT\n";
}

void read_and_draw(benchmark::State& state, int side) {
    const std::string text = font_of(side);
    std::size_t glyphs = 0, held = 0;
    for (auto _ : state) {
        auto read = font::read_bdf(text);
        const auto& font = std::get<font::BdfFont>(read);
        auto drawn = font::text_columns(font, "Sign 42", {0, 7});
        benchmark::DoNotOptimize(drawn);
        glyphs = font.glyphs.size();
        held = 0;
        for (const auto& [code, glyph] : font.glyphs) held += glyph.bitmap.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.counters["bitmap_bytes_per_file_byte"] =
        static_cast<double>(held) / static_cast<double>(text.size());
}

void BM_ReadBdfOfMostGlyphs(benchmark::State& state) {
    read_and_draw(state, 1);
}
void BM_ReadBdfOfBiggestGlyphs(benchmark::State& state) {
    read_and_draw(state, font::kMaxGlyphSide);
}

BENCHMARK(BM_ReadBdfOfMostGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBdfOfBiggestGlyphs)->Unit(benchmark::kMillisecond);

}  // namespace
