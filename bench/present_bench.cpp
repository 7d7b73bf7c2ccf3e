// One present of the 640x350 picture: its colour indexes to 32-bit pixels through the palette,
// against a plain copy of as many 32-bit pixels; and the present of only the rows a keystroke
// changed, as the window makes it.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "data_area.h"
#include "host/sdl/indexed_blit.h"
#include "model/character_entry.h"
#include "model/font_tables.h"
#include "pc/pc.h"
#include "pc/video_bios.h"
#include "screen/message_field.h"
#include "screen/view.h"

namespace {

constexpr int kPixels = pc::kScreenWidth * pc::kScreenHeight;

struct Palette {
    Uint32 colours[16];
    Palette() {
        for (int i = 0; i < 16; ++i) colours[i] = 0x01010100u * static_cast<Uint32>(i * 17) | 0xFF;
    }
};

SDL_Surface* picture_surface(int scale) {
    return SDL_CreateRGBSurfaceWithFormat(0, pc::kScreenWidth * scale, pc::kScreenHeight * scale,
                                          32, SDL_PIXELFORMAT_RGBA8888);
}

void BM_PresentToRgba(benchmark::State& state) {
    SDL_Surface* surface = picture_surface(1);
    std::vector<std::uint8_t> page(kPixels);
    for (int i = 0; i < kPixels; ++i) page[i] = static_cast<std::uint8_t>((i * 7 + i / 640) & 0x0F);
    const Palette palette;
    const SDL_Rect all{0, 0, pc::kScreenWidth, pc::kScreenHeight};
    for (auto _ : state) {
        host::sdl::blit_indexed(surface, all, page.data(), pc::kScreenWidth, pc::kScreenHeight,
                                palette.colours);
        benchmark::DoNotOptimize(surface->pixels);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_PresentToRgba)->Unit(benchmark::kMicrosecond);

void BM_CopyRgbaBytes(benchmark::State& state) {
    std::vector<std::uint32_t> from(kPixels, 0x12345678u), to(kPixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPixels * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyRgbaBytes)->Unit(benchmark::kMicrosecond);

// The rows one keystroke dirties: the message field blanked and a glyph typed at column 0 of a
// blank message on a view that shows it.
pc::DirtyRows keystroke_rows(pc::Pc& pc) {
    DataArea& d = load_data_area(pc.memory(), kDefaultDataSegment);
    Editor e{pc, d, kDefaultDataSegment};
    pc.video_set_mode(pc::kModeEga640x350);
    d.FONTBASE = 1;
    d.TEMP_CURSOR = 0;
    d.THRESHOLD = kCompareMode;
    UPDATE_SCREEN(e);
    pc.video().take_dirty_rows(0);
    d.COLOUR = kNoticeColour;
    WRITE_MESSAGE(e, CLEAR_MSG);
    enter_character(e, 'W');
    return pc.video().take_dirty_rows(0);
}

// Taking the dirty rows and drawing them (the argument: the scale).
void BM_PresentDirtyRowsOfKeystroke(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    pc::Pc pc{pc::PcConfig{}, pc::HostLinks{}};
    const pc::DirtyRows rows = keystroke_rows(pc);
    SDL_Surface* surface = picture_surface(scale);
    const Palette palette;
    const SDL_Rect all{0, 0, surface->w, surface->h};
    const auto* page = reinterpret_cast<const std::uint8_t*>(pc.video().page(0).data());
    std::vector<SDL_Rect> changed;
    for (auto _ : state) {
        changed.clear();
        pc::DirtyRows taken = pc.video().take_dirty_rows(0);
        std::copy(rows.begin(), rows.end(), taken.begin());  // as the keystroke left them
        if (std::find(taken.begin(), taken.end(), true) != taken.end())
            host::sdl::blit_indexed(surface, all, page, pc::kScreenWidth, pc::kScreenHeight,
                                    palette.colours, taken.data(), &changed);
        benchmark::DoNotOptimize(surface->pixels);
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = static_cast<double>(std::count(rows.begin(), rows.end(), true));
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_PresentDirtyRowsOfKeystroke)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
