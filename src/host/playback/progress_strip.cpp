/*
 * Draws the strip as one colour index per pixel, row by row. The text functions turn progress or
 * an outcome into a line of characters, draw_text() sets it in the ROM font, and the two draw
 * functions return a whole new strip. Nothing is kept between calls, so the picture depends on the
 * arguments alone.
 */
#include "host/playback/progress_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pc/rom_font.h"
#include "pc/video_bios.h"

namespace host::playback {
namespace {

constexpr std::uint8_t kBackground = 1;  // blue
constexpr std::uint8_t kText = 15;       // white
constexpr std::uint8_t kBarDone = 14;    // yellow
constexpr std::uint8_t kBarToDo = 8;     // dark grey
constexpr int kTextTop = 3;
// The bar spans x 136 to 527, whole character cells between the block text on the left and the
// time on the right.
constexpr int kBarLeft = 8 * 17;
constexpr int kBarRight = 8 * 66;
constexpr int kBarTop = 6, kBarBottom = 14;

// Sets only the glyph's lit pixels, so the background must be filled first. Nothing is clipped:
// the text has to fit in the row from `column` on.
void draw_text(std::vector<std::uint8_t>& strip, int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const pc::RomGlyph& glyph = pc::rom_font_glyph(static_cast<std::uint8_t>(text[i]));
        const int left = (column + static_cast<int>(i)) * pc::kRomFontWidth;
        for (int row = 0; row < pc::kRomFontHeight; ++row) {
            for (int bit = 0; bit < pc::kRomFontWidth; ++bit) {
                // The top bit of a glyph row is its leftmost pixel.
                if (glyph[row] & (0x80 >> bit))
                    strip[static_cast<std::size_t>(kTextTop + row) * pc::kScreenWidth + left +
                          bit] = kText;
            }
        }
    }
}

}  // namespace

std::string strip_block_text(const TransferProgress& progress) {
    char text[32];
    std::snprintf(text, sizeof text, "BLOCK %2d OF %d", progress.block, progress.blocks);
    return text;
}

std::string strip_time_text(const TransferProgress& progress) {
    // Rounded up, so 8.2 s shows as 0:09 and 0:00 appears only when nothing is left.
    const int seconds = static_cast<int>(std::ceil(std::max(0.0, progress.left_s)));
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d LEFT", seconds / 60, seconds % 60);
    return text;
}

std::string strip_outcome_text(const TransferOutcome& outcome) {
    if (outcome.sent) return "SENT";
    char text[96];
    if (!outcome.output_lost) {
        std::snprintf(text, sizeof text, "ABORTED AT BLOCK %d OF %d", outcome.block, kScreens);
        return text;
    }
    // The block that was cut off does not count as sent: an abort at block 3 reports BLOCKS 1-2,
    // and one at block 1 reports NO BLOCK.
    std::snprintf(text, sizeof text, "NO SOUND OUTPUT - ABORTED AT BLOCK %d OF %d, %s SENT",
                  outcome.block, kScreens, blocks_sent_text(outcome.block - 1).c_str());
    return text;
}

std::string blocks_sent_text(int sent) {
    if (sent <= 0) return "NO BLOCK";
    if (sent == 1) return "BLOCK 1";
    return "BLOCKS 1-" + std::to_string(sent);
}

std::vector<std::uint8_t> draw_outcome_strip(const TransferOutcome& outcome) {
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(pc::kScreenWidth) * kStripHeight,
                                    kBackground);
    draw_text(strip, 1, strip_outcome_text(outcome));
    return strip;
}

std::vector<std::uint8_t> draw_progress_strip(const std::optional<TransferProgress>& progress) {
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(pc::kScreenWidth) * kStripHeight, 0);
    if (!progress) return strip;
    std::fill(strip.begin(), strip.end(), kBackground);
    draw_text(strip, 1, strip_block_text(*progress));
    const std::string time = strip_time_text(*progress);
    // Placed by its length, so the text ends one cell short of the right edge however many digits
    // the minutes take.
    draw_text(strip, pc::kTextColumns - 1 - static_cast<int>(time.size()), time);
    // With 30 s left of 120 s, done is 0.75 and the split falls at 136 + 294 = 430. The clamp is
    // needed because the time left includes the current block's own count, which may differ from
    // the plan behind total_s.
    const double done = progress->total_s > 0
                            ? std::clamp(1.0 - progress->left_s / progress->total_s, 0.0, 1.0)
                            : 0;
    const int split = kBarLeft + static_cast<int>(std::lround(done * (kBarRight - kBarLeft)));
    for (int y = kBarTop; y < kBarBottom; ++y) {
        for (int x = kBarLeft; x < kBarRight; ++x)
            strip[static_cast<std::size_t>(y) * pc::kScreenWidth + x] =
                x < split ? kBarDone : kBarToDo;
    }
    return strip;
}

}  // namespace host::playback
