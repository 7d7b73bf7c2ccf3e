// Drawing colour indexes into a 32-bit SDL surface through a palette, scaled with sharp pixels.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host::desktop {

// Scales `source` (source_w x source_h colour indexes) into `rect` of a 32-bit surface, each
// output pixel taking the source pixel it falls on, in colours[index].
void blit_indexed(SDL_Surface* surface, const SDL_Rect& rect, const std::uint8_t* source,
                  int source_w, int source_h, const Uint32* colours);

}  // namespace host::desktop
