/*
 * Draws the sign's dots as a picture of round LEDs with one colour byte a pixel, each screen with
 * its number below. draw_sign() sets all screens side by side and draw_screen() shows one alone;
 * both size a Canvas, let draw_screen_at() paint on it and finish by taking the picture out. The
 * layout constants fix the distances, and the canvas sizes are computed from them.
 */
#include "message/sign_picture.h"

#include <string>

#include "model/font_tables.h"

namespace message {

namespace {

constexpr int kDotRows = 7;
constexpr int kDotPitch = 6;  // pixels from one LED to the next
constexpr int kDotSize = 5;   // an LED is a disc of 5 x 5 pixels, its corners cut
constexpr int kMargin = 12;
constexpr int kScreenGap = 12;
// The last LED has no gap after it, so one pitch's gap is taken off; by the same rule seven rows
// are 7 * 6 - 1 = 41 pixels high.
constexpr int kScreenWidth = kScreenColumns * kDotPitch - (kDotPitch - kDotSize);
constexpr int kDotsHeight = kDotRows * kDotPitch - (kDotPitch - kDotSize);
constexpr int kNumberGap = 8;    // between the dots and the screen's number
constexpr int kNumberScale = 2;  // pixels a dot of the number's font
constexpr int kNumberFont = 2;   // the editor's font the numbers are written in
// 12 + 41 + 8 + 14 + 12 = 87 pixels.
constexpr int kPictureHeight =
    kMargin + kDotsHeight + kNumberGap + kDotRows * kNumberScale + kMargin;

// Owns the picture while it is drawn. It starts out all kSignBlack, and every drawing method goes
// through set(), so later calls paint over earlier ones.
class Canvas {
  public:
    Canvas(int width, int height)
        : picture_{
              width, height,
              std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, kSignBlack)} {}

    void set(int x, int y, std::uint8_t colour) {
        // Pixels off the canvas are dropped. Without the test on x, one past the right edge would
        // land in the next row.
        if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
        picture_.pixels[static_cast<std::size_t>(y) * picture_.width + x] = colour;
    }

    void led(int left, int top, std::uint8_t colour) {
        for (int y = 0; y < kDotSize; ++y)
            for (int x = 0; x < kDotSize; ++x) {
                const bool corner = (x == 0 || x == kDotSize - 1) && (y == 0 || y == kDotSize - 1);
                if (!corner) set(left + x, top + y, colour);
            }
        // The core pixel, one right and one down from the box's corner, is set after the disc,
        // which would otherwise cover it.
        if (colour == kSignLit) set(left + kDotSize / 2 - 1, top + kDotSize / 2 - 1, kSignLitCore);
    }

    // A frame one pixel wide around the box from (left, top) of width x height.
    void frame(int left, int top, int width, int height, std::uint8_t colour) {
        for (int x = left; x < left + width; ++x) {
            set(x, top, colour);
            set(x, top + height - 1, colour);
        }
        for (int y = top; y < top + height; ++y) {
            set(left, y, colour);
            set(left + width - 1, y, colour);
        }
    }

    // `text` in the editor's font, centred on `centre_x`, its top at `top`.
    void text(const std::string& text, int centre_x, int top, std::uint8_t colour = kSignNumber) {
        // Fonts are numbered from 1 but the tables from 0. An entry holds the glyph's width, then
        // its column bytes, and each character of `text` must lie in the table's code range.
        const model::FontTable& font = *model::kFontTables[kNumberFont - 1];
        const auto entry = [&](char c) {
            return &font[static_cast<std::size_t>(c - model::kFirstGlyphCode) *
                         model::kFontEntryBytes];
        };
        int width = 0;
        for (char c : text) width += (entry(c)[0] + 1) * kNumberScale;
        // No spacing column follows the last character: two glyphs 5 columns wide take 2 * 6 * 2 -
        // 2 = 22 pixels and start 11 left of the centre.
        width -= kNumberScale;
        int x = centre_x - width / 2;
        for (char c : text) {
            const std::uint8_t* glyph = entry(c);
            // `x` advances with each column and is not reset between glyphs, so it is always the
            // left edge of the column being drawn.
            for (int column = 0; column < glyph[0]; ++column, x += kNumberScale)
                for (int row = 0; row < kDotRows; ++row)
                    if (glyph[1 + column] >> row & 1)
                        for (int dy = 0; dy < kNumberScale; ++dy)
                            for (int dx = 0; dx < kNumberScale; ++dx)
                                set(x + dx, top + row * kNumberScale + dy, colour);
            x += kNumberScale;  // the spacing column
        }
    }

    // Moves the picture out, so this must be the last call on the canvas.
    SignPicture take() { return std::move(picture_); }

  private:
    SignPicture picture_;
};

constexpr int kDoubtfulFrameGap = 4;  // between a doubtful screen's dots and its frame

// Screen `screen`'s dots and number with its left edge at `left`.
void draw_screen_at(Canvas& canvas, const SignDots& dots, int screen, bool known, bool doubtful,
                    int left) {
    // A doubtful screen shows its dots even if it is not marked known; the frame and the number's
    // colour carry the doubt.
    known = known || doubtful;
    for (int column = 0; column < kScreenColumns; ++column) {
        const std::uint8_t byte = dots[static_cast<std::size_t>(screen * kScreenColumns + column)];
        for (int row = 0; row < kDotRows; ++row) {
            // Whether the screen is known is tested first, so the dot values of an unknown screen
            // never show. Bit 0 is the top row.
            const std::uint8_t colour = !known              ? kSignUnknown
                                        : (byte >> row & 1) ? kSignLit
                                                            : kSignUnlit;
            canvas.led(left + column * kDotPitch, kMargin + row * kDotPitch, colour);
        }
    }
    // Two rings, 4 and 5 pixels outside the dots, make a frame two pixels thick. The outer one
    // stays within the margin of 12, and two neighbouring doubtful screens keep two pixels between
    // their frames.
    if (doubtful)
        for (int ring = 0; ring < 2; ++ring)
            canvas.frame(left - kDoubtfulFrameGap - ring, kMargin - kDoubtfulFrameGap - ring,
                         kScreenWidth + 2 * (kDoubtfulFrameGap + ring),
                         kDotsHeight + 2 * (kDoubtfulFrameGap + ring), kSignDoubtful);
    canvas.text(std::to_string(screen), left + kScreenWidth / 2, kMargin + kDotsHeight + kNumberGap,
                doubtful ? kSignDoubtful : kSignNumber);
}

}  // namespace

SignPicture draw_sign(const SignDots& dots, const ScreensKnown& known,
                      const ScreensKnown& doubtful) {
    // There is one gap fewer than there are screens, with a margin at either end.
    Canvas canvas(2 * kMargin + kScreens * kScreenWidth + (kScreens - 1) * kScreenGap,
                  kPictureHeight);
    for (int screen = 0; screen < kScreens; ++screen)
        draw_screen_at(canvas, dots, screen, known[static_cast<std::size_t>(screen)],
                       doubtful[static_cast<std::size_t>(screen)],
                       kMargin + screen * (kScreenWidth + kScreenGap));
    return canvas.take();
}

SignPicture draw_screen(const SignDots& dots, int screen, const ScreensKnown& known,
                        const ScreensKnown& doubtful) {
    Canvas canvas(2 * kMargin + kScreenWidth, kPictureHeight);
    // The screen stands at the left margin whatever its index, but keeps its own number and its
    // own entries in `known` and `doubtful`.
    draw_screen_at(canvas, dots, screen, known[static_cast<std::size_t>(screen)],
                   doubtful[static_cast<std::size_t>(screen)], kMargin);
    return canvas.take();
}

}  // namespace message
