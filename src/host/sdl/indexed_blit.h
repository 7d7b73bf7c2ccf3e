// Drawing colour indexes into a 32-bit SDL surface through a palette, scaled with sharp pixels.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace host::sdl {

// Scales `source` (source_w x source_h colour indexes) into `rect` of a 32-bit surface, each
// output pixel taking the source pixel it falls on, in colours[index]; where the height is no
// whole multiple of the source's, an output row that two source rows share mixes their colours
// by how much of each it covers (every source row then weighs the same). With `source_rows`, only
// the output rows of source rows marked there are drawn, and `changed` (if given) receives the
// bands of the surface that were drawn.
void blit_indexed(SDL_Surface* surface, const SDL_Rect& rect, const std::uint8_t* source,
                  int source_w, int source_h, const Uint32* colours,
                  const bool* source_rows = nullptr, std::vector<SDL_Rect>* changed = nullptr);

// One row of colour indexes as 32-bit pixels, colours[index & 0x0F] each.
void expand_indexes(const std::uint8_t* indexes, int count, const Uint32* colours, Uint32* out);

}  // namespace host::sdl
