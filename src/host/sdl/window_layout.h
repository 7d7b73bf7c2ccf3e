// Where the EGA picture and the progress strip below it go in the window: whole-number scales,
// the 640x350 picture stretched to the 4:3 shape of an EGA monitor unless square pixels are
// asked for, centred in whatever room the window has.
#pragma once

#include <SDL.h>

#include "host/playback/progress_strip.h"

namespace host::sdl {

struct WindowLayout {
    int scale = 1;
    SDL_Rect picture{};
    SDL_Rect strip{};
};

// The size of a window that holds the picture and the strip at `scale`.
SDL_Point window_size(int scale, bool aspect);
// The largest whole scale whose window fits in `width` x `height`; at least 1.
int fitting_scale(int width, int height, bool aspect);
// The picture and the strip in an output of `width` x `height`.
WindowLayout layout_window(int width, int height, bool aspect);

}  // namespace host::sdl
