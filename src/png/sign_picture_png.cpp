/*
 * Draws the sign's dots and encodes the drawing with the fixed sign palette: either one picture of
 * the whole sign, or one frame per screen, in screen order, joined into an animation.
 */
#include "png/sign_picture_png.h"

#include "png/png_codec.h"

namespace png {

std::vector<std::uint8_t> sign_picture_png(const message::SignDots& dots,
                                           const message::ScreensKnown& known, bool animate,
                                           const message::ScreensKnown& doubtful) {
    if (!animate) {
        const message::SignPicture sign = message::draw_sign(dots, known, doubtful);
        return encode_indexed_png(sign.pixels, sign.width, sign.height, message::kSignPalette);
    }
    std::vector<std::vector<std::uint8_t>> frames;
    int width = 0, height = 0;
    for (int screen = 0; screen < kScreens; ++screen) {
        message::SignPicture frame = message::draw_screen(dots, screen, known, doubtful);
        // The encoder takes one size for all frames, and the last frame's is passed, so
        // draw_screen must give each screen the same width and height.
        width = frame.width;
        height = frame.height;
        frames.push_back(std::move(frame.pixels));
    }
    return encode_animated_png(frames, width, height, message::kSignPalette, kScreenShownMs);
}

}  // namespace png
