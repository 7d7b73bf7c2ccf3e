// The desktop clipboard's text, for a paste. SDL's own reading is tried first; on X11 a text
// that its owner hands over in parts (the INCR transfer, which owners use for a large text and
// SDL 2 does not take) is read here through Xlib on a connection of its own.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

namespace host::sdl {

// At most this much of a clipboard is read: many times what fits in a message, so that the
// note can count what was not typed, and never an unbounded amount.
inline constexpr std::size_t kMaxClipboardBytes = std::size_t{16} << 20;

// The clipboard's text as UTF-8, for a paste into `window`; empty when there is none or it
// cannot be read.
std::string clipboard_text(SDL_Window* window);

}  // namespace host::sdl
