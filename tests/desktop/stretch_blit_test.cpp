// The 4:3 shape at scale 1 (350 rows drawn on 480): every source row weighs the same, so that
// every dot row comes out as tall as every other, with at most one mixed row at each edge.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/sdl/indexed_blit.h"

namespace {

TEST(AspectBlit, EveryRowOfTheSourceWeighsTheSame) {
    constexpr int kWidth = 640, kHeight = 350, kOutHeight = 480;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kOutHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    Uint32 colours[16] = {};
    colours[15] = 0xFFFFFFFF;
    // Bands of lit rows 4 high every 7, as the sign's dots stand on the screen: none alike in
    // where it falls against the stretch.
    std::vector<std::uint8_t> source(kWidth * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        if (y % 7 < 4) std::fill_n(source.begin() + y * kWidth, kWidth, 15);
    host::sdl::blit_indexed(surface, SDL_Rect{0, 0, kWidth, kOutHeight}, source.data(), kWidth,
                            kHeight, colours);
    // Each band's light, in rows: the brightness of its output rows summed.
    const auto brightness = [&](int y) {
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
        return (row[kWidth / 2] & 0xFF) / 255.0;
    };
    const double expected = 4.0 * kOutHeight / kHeight;
    int mixed_rows = 0;
    for (int band = 0; band < kHeight / 7; ++band) {
        // From the output row of the band's first lit row to that of its first unlit one.
        const int first = band * 7 * kOutHeight / kHeight;
        const int last = std::min(kOutHeight - 1, (band * 7 + 4) * kOutHeight / kHeight);
        double light = 0;
        for (int y = first; y <= last; ++y) {
            light += brightness(y);
            if (brightness(y) > 0 && brightness(y) < 1) ++mixed_rows;
        }
        EXPECT_NEAR(light, expected, 2.0 / 255 + 1e-9) << "band " << band;
    }
    EXPECT_LE(mixed_rows, 2 * kHeight / 7);  // an edge at most one mixed row
    SDL_FreeSurface(surface);
}

}  // namespace
