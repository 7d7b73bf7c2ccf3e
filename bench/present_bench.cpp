// One present of the 640x350 picture: its colour indexes to 32-bit pixels through the palette,
// against a plain copy of as many 32-bit pixels.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/desktop/indexed_blit.h"
#include "pc/video_bios.h"

namespace {

constexpr int kPixels = pc::kScreenWidth * pc::kScreenHeight;

void BM_PresentToRgba(benchmark::State& state) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, pc::kScreenWidth, pc::kScreenHeight,
                                                          32, SDL_PIXELFORMAT_RGBA8888);
    std::vector<std::uint8_t> page(kPixels);
    for (int i = 0; i < kPixels; ++i) page[i] = static_cast<std::uint8_t>((i * 7 + i / 640) & 0x0F);
    Uint32 colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = 0x01010100u * static_cast<Uint32>(i * 17) | 0xFF;
    const SDL_Rect all{0, 0, pc::kScreenWidth, pc::kScreenHeight};
    for (auto _ : state) {
        host::desktop::blit_indexed(surface, all, page.data(), pc::kScreenWidth, pc::kScreenHeight,
                                    colours);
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

}  // namespace
