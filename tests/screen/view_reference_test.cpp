// The fast column loop of the view pinned to a slow one written step by step as the routine
// reads: every variable kept in the data area as it goes, every pixel one call of the video
// service. Both run on the same editor state, over a table of messages, shadows, first columns
// and modes, and must leave the same pixels on both pages, make the same number of writes and
// leave the data area the same, but for the loop's own counters, which nothing reads after it
// (UPDATE_CURSOR and the frame set COLUMN and ROW before they use them; COUNT, CHAR_DATA,
// LINECOUNT and PIXELCOUNT are read by no other routine): the fast loop keeps those in registers
// and leaves them as they were.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "screen/view.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;

// PLOT_RED_DOT: the 8 cell rows from ROW, the 6 pixels of each from COLUMN + 1, left to right.
void reference_red_dot(Editor& e) {
    DataArea& d = e.d;
    for (d.LINECOUNT = 8; d.LINECOUNT > 0; --d.LINECOUNT) {
        const int v = 8 - d.LINECOUNT;
        for (d.PIXELCOUNT = 6; d.PIXELCOUNT > 0; --d.PIXELCOUNT) {
            const int u = 6 - d.PIXELCOUNT;
            const std::uint8_t colour = (RED_DOT[v] & (0x80 >> u)) ? 12 : 0;
            e.pc.video_write_pixel(colour, 0, d.COLUMN + 1 + u, d.ROW + v);
        }
    }
    d.ROW += 8;
}

// PLOT_BLU_DOT: the cell black, row by row, then its light-blue point.
void reference_blue_dot(Editor& e) {
    DataArea& d = e.d;
    for (d.LINECOUNT = 8; d.LINECOUNT > 0; --d.LINECOUNT) {
        for (d.PIXELCOUNT = 6; d.PIXELCOUNT > 0; --d.PIXELCOUNT)
            e.pc.video_write_pixel(0, 0, d.COLUMN + 1 + 6 - d.PIXELCOUNT, d.ROW + 8 - d.LINECOUNT);
    }
    e.pc.video_write_pixel(9, 0, d.COLUMN + 4, d.ROW + 4);
    d.ROW += 8;
}

// UPDATE_SCREEN, one step of the routine a line.
void reference_update_screen(Editor& e) {
    DataArea& d = e.d;
    for (;;) {
        d.CHAR_DATA = d.CHAR_BUF[d.TEMP_CURSOR];
        const bool same = (d.CHAR_OLD[d.TEMP_CURSOR] & 0x7F) == (d.CHAR_DATA & 0x7F);
        if (!(d.THRESHOLD == 288 && same)) {
            int line = 3;
            if (d.TEMP_CURSOR <= 71) {
                line = 0;
            } else if (d.TEMP_CURSOR <= 143) {
                line = 1;
            } else if (d.TEMP_CURSOR <= 215) {
                line = 2;
            }
            d.ROW = static_cast<std::uint16_t>(42 + 61 * line);
            d.COLUMN = static_cast<std::uint16_t>(8 * (d.TEMP_CURSOR - 72 * line) + 32);
            if (d.COLUMN < 608) {
                for (d.COUNT = 7; d.COUNT > 0; --d.COUNT) {
                    const bool lit = d.CHAR_DATA & 1;
                    d.CHAR_DATA = static_cast<std::uint8_t>(d.CHAR_DATA >> 1 | d.CHAR_DATA << 7);
                    if (lit) {
                        reference_red_dot(e);
                    } else {
                        reference_blue_dot(e);
                    }
                }
            }
        }
        ++d.TEMP_CURSOR;
        if (!(d.TEMP_CURSOR < d.THRESHOLD)) break;
    }
    std::memcpy(d.CHAR_OLD, d.CHAR_BUF, 288);
}

// The data area as bytes, with the loop's own counters blanked.
std::vector<std::uint8_t> area_without_view_counters(const DataArea& d) {
    std::vector<std::uint8_t> bytes(sizeof d);
    std::memcpy(bytes.data(), &d, sizeof d);
    const auto blank = [&](std::size_t offset, std::size_t size) {
        std::memset(bytes.data() + offset, 0, size);
    };
    blank(offsetof(DataArea, CHAR_DATA), sizeof d.CHAR_DATA);
    blank(offsetof(DataArea, COLUMN), sizeof d.COLUMN);
    blank(offsetof(DataArea, ROW), sizeof d.ROW);
    blank(offsetof(DataArea, COUNT), sizeof d.COUNT);
    blank(offsetof(DataArea, LINECOUNT), sizeof d.LINECOUNT);
    blank(offsetof(DataArea, PIXELCOUNT), sizeof d.PIXELCOUNT);
    return bytes;
}

TEST(ViewReference, FastColumnLoopMatchesTheRoutineOnEveryCase) {
    // The messages: typed text in two fonts (lit and unlit dots, markers), a blank one, and one
    // whose every column has random dots and a random marker.
    const std::string messages[] = {"", "F1 \"Quelm 1234 ABC xyz\" F4 \"! @#\"", "F6 \"WWWWWWWW\""};
    struct Refresh {
        int first;
        int threshold;  // 288: compare mode
    };
    const Refresh refreshes[] = {{0, 288}, {70, 288}, {143, 288}, {287, 288}, {5, 5},
                                 {71, 71}, {5, 80},   {200, 288}, {30, 10},   {215, 217}};
    // How the shadow differs from the columns: not at all, wholly, in the marker bit only, or at
    // random columns.
    enum class Shadow { kSame, kAllDifferent, kMarkerOnly, kRandom };
    std::mt19937 random(12345);
    for (int m = 0; m < 4; ++m) {
        for (const Shadow shadow :
             {Shadow::kSame, Shadow::kAllDifferent, Shadow::kMarkerOnly, Shadow::kRandom}) {
            for (const Refresh& refresh : refreshes) {
                const std::string script = m < 3 ? messages[m] : "";
                Harness fast(script), slow(script);
                std::uint8_t columns[288], old[288];
                for (int i = 0; i < 288; ++i) {
                    columns[i] = m < 3 ? fast.d().CHAR_BUF[i] : static_cast<std::uint8_t>(random());
                    old[i] = shadow == Shadow::kSame           ? columns[i]
                             : shadow == Shadow::kAllDifferent ? columns[i] ^ 0x7F
                             : shadow == Shadow::kMarkerOnly   ? columns[i] ^ 0x80
                             : (random() % 4 == 0)             ? static_cast<std::uint8_t>(random())
                                                               : columns[i];
                }
                for (Harness* h : {&fast, &slow}) {
                    std::memcpy(h->d().CHAR_BUF, columns, 288);
                    std::memcpy(h->d().CHAR_OLD, old, 288);
                    h->d().TEMP_CURSOR = static_cast<std::uint16_t>(refresh.first);
                    h->d().THRESHOLD = static_cast<std::uint16_t>(refresh.threshold);
                }
                const std::uint64_t fast_before = fast.pc().video().pixel_writes();
                const std::uint64_t slow_before = slow.pc().video().pixel_writes();
                UPDATE_SCREEN(fast.editor());
                reference_update_screen(slow.editor());
                SCOPED_TRACE(testing::Message()
                             << "message " << m << ", shadow " << static_cast<int>(shadow)
                             << ", first " << refresh.first << ", threshold " << refresh.threshold);
                EXPECT_EQ(fast.pc().video().pixel_writes() - fast_before,
                          slow.pc().video().pixel_writes() - slow_before);
                EXPECT_TRUE(fast.pc().video().page(0) == slow.pc().video().page(0));
                EXPECT_TRUE(fast.pc().video().page(1) == slow.pc().video().page(1));
                EXPECT_EQ(area_without_view_counters(fast.d()),
                          area_without_view_counters(slow.d()));
                EXPECT_EQ(fast.d().TEMP_CURSOR, slow.d().TEMP_CURSOR);
            }
        }
    }
}

}  // namespace
