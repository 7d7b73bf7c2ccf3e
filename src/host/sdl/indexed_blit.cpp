#include "host/sdl/indexed_blit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUELM_BLIT_SSSE3 1
#endif

namespace host::sdl {

namespace {

void expand_plain(const std::uint8_t* indexes, int count, const Uint32* colours, Uint32* out) {
    for (int x = 0; x < count; ++x) out[x] = colours[indexes[x] & 0x0F];
}

#ifdef QUELM_BLIT_SSSE3
// Sixteen pixels at a time: the palette as four 16-byte tables, one per byte of a colour, looked
// up with a byte shuffle and interleaved back into 32-bit pixels. Streaming stores (to a 16-byte
// aligned `out`) bypass this core's cache, for rows that go straight to the display server.
template <bool kStreaming>
[[gnu::target("ssse3")]] void expand_ssse3(const std::uint8_t* indexes, int count,
                                           const Uint32* colours, Uint32* out) {
    alignas(16) std::uint8_t planes[4][16];
    for (int i = 0; i < 16; ++i)
        for (int b = 0; b < 4; ++b) planes[b][i] = static_cast<std::uint8_t>(colours[i] >> (8 * b));
    const __m128i plane0 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0]));
    const __m128i plane1 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1]));
    const __m128i plane2 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2]));
    const __m128i plane3 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[3]));
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    const auto store = [](__m128i* to, __m128i pixels) {
        if constexpr (kStreaming) {
            _mm_stream_si128(to, pixels);
        } else {
            _mm_storeu_si128(to, pixels);
        }
    };
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i index = _mm_and_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(indexes + x)), low_nibbles);
        const __m128i b0 = _mm_shuffle_epi8(plane0, index);
        const __m128i b1 = _mm_shuffle_epi8(plane1, index);
        const __m128i b2 = _mm_shuffle_epi8(plane2, index);
        const __m128i b3 = _mm_shuffle_epi8(plane3, index);
        const __m128i low01 = _mm_unpacklo_epi8(b0, b1), high01 = _mm_unpackhi_epi8(b0, b1);
        const __m128i low23 = _mm_unpacklo_epi8(b2, b3), high23 = _mm_unpackhi_epi8(b2, b3);
        auto* to = reinterpret_cast<__m128i*>(out + x);
        store(to + 0, _mm_unpacklo_epi16(low01, low23));
        store(to + 1, _mm_unpackhi_epi16(low01, low23));
        store(to + 2, _mm_unpacklo_epi16(high01, high23));
        store(to + 3, _mm_unpackhi_epi16(high01, high23));
    }
    expand_plain(indexes + x, count - x, colours, out + x);
}

const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");
#endif

// A row expanded straight into the window's surface; true when it used streaming stores, which
// want a fence before the surface is handed over.
bool expand_into_surface(const std::uint8_t* indexes, int count, const Uint32* colours,
                         Uint32* out) {
#ifdef QUELM_BLIT_SSSE3
    if (kHaveSsse3 && reinterpret_cast<std::uintptr_t>(out) % 16 == 0) {
        expand_ssse3<true>(indexes, count, colours, out);
        return true;
    }
#endif
    expand_indexes(indexes, count, colours, out);
    return false;
}

// `count` pixels mixing two rows, `weight_a` and `weight_b` parts of each (of their sum),
// channel by channel: a row of the output that two source rows share.
void blend_rows(const Uint32* a, const Uint32* b, int count, std::uint32_t weight_a,
                std::uint32_t weight_b, Uint32* out) {
    const std::uint32_t total = weight_a + weight_b;
    for (int x = 0; x < count; ++x) {
        if (a[x] == b[x]) {
            out[x] = a[x];
            continue;
        }
        Uint32 mixed = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t ca = (a[x] >> shift) & 0xFF, cb = (b[x] >> shift) & 0xFF;
            mixed |= ((ca * weight_a + cb * weight_b + total / 2) / total) << shift;
        }
        out[x] = mixed;
    }
}

// One source row scaled across `width` output pixels.
void scale_row(const std::uint8_t* row, int source_w, int width, const Uint32* colours,
               const std::vector<int>& source_x, std::vector<Uint32>& expanded, Uint32* out) {
    expand_indexes(row, source_w, colours, expanded.data());
    if (width % source_w == 0) {
        // A whole-number scale: each pixel repeated, without a table.
        const int repeat = width / source_w;
        Uint32* to = out;
        for (int x = 0; x < source_w; ++x, to += repeat) std::fill_n(to, repeat, expanded[x]);
    } else {
        for (int x = 0; x < width; ++x) out[x] = expanded[source_x[x]];
    }
}

}  // namespace

void expand_indexes(const std::uint8_t* indexes, int count, const Uint32* colours, Uint32* out) {
#ifdef QUELM_BLIT_SSSE3
    if (kHaveSsse3) {
        expand_ssse3<false>(indexes, count, colours, out);
        return;
    }
#endif
    expand_plain(indexes, count, colours, out);
}

void blit_indexed(SDL_Surface* surface, const SDL_Rect& rect, const std::uint8_t* source,
                  int source_w, int source_h, const Uint32* colours, const bool* source_rows,
                  std::vector<SDL_Rect>* changed) {
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    // Which source column each output column takes, worked out once rather than per pixel.
    static thread_local std::vector<int> source_x;
    static thread_local std::vector<Uint32> expanded;
    const bool unscaled = rect.w == source_w;
    if (!unscaled) {
        source_x.resize(static_cast<std::size_t>(std::max(rect.w, 0)));
        for (int x = 0; x < rect.w; ++x) source_x[x] = x * source_w / rect.w;
        expanded.resize(static_cast<std::size_t>(std::max(source_w, 0)));
    }
    // Rows shared by two source rows (a height that is no whole multiple of the source's, as
    // the 4:3 shape is) mix the two by how much of each they cover, so that every source row
    // weighs the same and the dot rows come out evenly tall, their edges one mixed row.
    static thread_local std::vector<Uint32> upper, lower;
    const bool whole_rows = rect.h % source_h == 0;
    if (!whole_rows) {
        upper.resize(static_cast<std::size_t>(std::max(rect.w, 0)));
        lower.resize(upper.size());
        expanded.resize(static_cast<std::size_t>(std::max(source_w, 0)));
        if (unscaled) {
            source_x.resize(upper.size());
            for (int x = 0; x < rect.w; ++x) source_x[x] = x;
        }
    }
    int drawn_row = -1;
    const Uint32* previous = nullptr;
    bool streamed = false;
    for (int y = 0; y < rect.h; ++y) {
        const int output_y = rect.y + y;
        if (output_y < 0 || output_y >= surface->h) continue;
        const int source_y = y * source_h / rect.h;
        // In units of 1/rect.h source rows: where the row starts and ends, and where the next
        // source row begins.
        const std::int64_t from = static_cast<std::int64_t>(y) * source_h, to = from + source_h,
                           next = static_cast<std::int64_t>(source_y + 1) * rect.h;
        const bool shared = !whole_rows && to > next && source_y + 1 < source_h;
        if (source_rows && !source_rows[source_y] && !(shared && source_rows[source_y + 1]))
            continue;
        auto* out = reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(output_y) *
                                                         surface->pitch) +
                    rect.x;
        if (changed) {
            if (!changed->empty() && changed->back().y + changed->back().h == output_y) {
                ++changed->back().h;
            } else {
                changed->push_back(SDL_Rect{rect.x, output_y, rect.w, 1});
            }
        }
        const std::uint8_t* row = source + static_cast<std::ptrdiff_t>(source_y) * source_w;
        if (shared) {
            scale_row(row, source_w, rect.w, colours, source_x, expanded, upper.data());
            scale_row(row + source_w, source_w, rect.w, colours, source_x, expanded, lower.data());
            blend_rows(upper.data(), lower.data(), rect.w, static_cast<std::uint32_t>(next - from),
                       static_cast<std::uint32_t>(to - next), out);
            drawn_row = -1;
            continue;
        }
        if (unscaled) {
            // Expanded again rather than copied from the row above, which streamed past the cache.
            streamed |= expand_into_surface(row, rect.w, colours, out);
            continue;
        }
        if (source_y == drawn_row && previous) {
            std::memcpy(out, previous, static_cast<std::size_t>(rect.w) * sizeof(Uint32));
            continue;
        }
        scale_row(row, source_w, rect.w, colours, source_x, expanded, out);
        drawn_row = source_y;
        previous = out;
    }
#ifdef QUELM_BLIT_SSSE3
    if (streamed) _mm_sfence();  // the streaming stores are done before the surface is shown
#endif
}

}  // namespace host::sdl
