/*
 * Scales colour indexes by nearest pixel, computing each source row once and copying it for the
 * output rows that repeat it.
 */
#include "host/desktop/indexed_blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace host::desktop {

void blit_indexed(SDL_Surface* surface, const SDL_Rect& rect, const std::uint8_t* source,
                  int source_w, int source_h, const Uint32* colours) {
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    // Which source column each output column takes, worked out once rather than per pixel.
    static thread_local std::vector<int> source_x;
    source_x.resize(static_cast<std::size_t>(std::max(rect.w, 0)));
    // Three source columns over a width of 5 give 0, 0, 1, 1, 2. A zero width never reaches the
    // division.
    for (int x = 0; x < rect.w; ++x) source_x[x] = x * source_w / rect.w;
    int drawn_row = -1;
    const Uint32* previous = nullptr;
    for (int y = 0; y < rect.h; ++y) {
        const int output_y = rect.y + y;
        // Rows outside the surface are skipped, but columns are not clipped: the rectangle must
        // lie within the surface's width.
        if (output_y < 0 || output_y >= surface->h) continue;
        auto* out = reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(output_y) *
                                                         surface->pitch) +
                    rect.x;
        const int source_y = y * source_h / rect.h;
        // Here `previous` points at a row already drawn in this surface, so the copy needs no
        // palette lookups.
        if (source_y == drawn_row && previous) {
            std::memcpy(out, previous, static_cast<std::size_t>(rect.w) * sizeof(Uint32));
            continue;
        }
        const std::uint8_t* row = source + static_cast<std::ptrdiff_t>(source_y) * source_w;
        for (int x = 0; x < rect.w; ++x) out[x] = colours[row[source_x[x]] & 0x0F];
        drawn_row = source_y;
        previous = out;
    }
}

}  // namespace host::desktop
