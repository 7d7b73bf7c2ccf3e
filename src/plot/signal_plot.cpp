/*
 * Turns a finished trace into a picture of palette indexes. draw_plot first fixes the layout from
 * the number of columns, then paints a Canvas from back to front: envelope and spectrogram, tone
 * marks, blocks and last the time axis, so a later step covers an earlier one where they meet.
 * Columns are placed by their number but blocks and labels by their seconds; they line up because
 * the scale in pixels per second is derived from the trace's current column length.
 */
#include "plot/signal_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "decode/signal_format.h"
#include "model/font_tables.h"

namespace plot {

namespace {

// Each value is an index into palette(), so a colour added here needs its entry at the same place
// there. kBackground has to stay 0, because a new Canvas is filled with zeros, and kFirstHeat has
// to stay last: with 64 levels from 10 on, the highest index is 73.
enum Colour : std::uint8_t {
    kBackground,
    kText,
    kAxis,
    kPeak,
    kRms,
    kToneMark,
    kGood,
    kDoubtful,
    kLost,
    kOnBand,
    kFirstHeat,  // the spectrogram's levels from here on, weakest first
};
constexpr int kHeatLevels = 64;
constexpr double kHeatRangeDb = 60;  // the weakest level shown, below the strongest

constexpr int kLeft = 64, kRight = 12, kTop = 6;
constexpr int kBandHeight = 34, kGap = 6, kEnvelopeHeight = 100, kBinRows = 2;
constexpr int kSpectrumHeight = kSpectrumBins * kBinRows, kAxisHeight = 22;
constexpr int kMinPlotWidth = 720;
constexpr double kLabelEveryPx = 70;  // time labels at least this far apart

std::vector<message::PaletteColour> palette() {
    std::vector<message::PaletteColour> colours = {
        {0x14, 0x18, 0x1C}, {0xE6, 0xE6, 0xE6}, {0x5A, 0x64, 0x70}, {0x56, 0xA8, 0xE8},
        {0x2C, 0x6F, 0xA6}, {0xFF, 0xD2, 0x3F}, {0x2F, 0xA8, 0x4F}, {0xE3, 0xA2, 0x1A},
        {0xD0, 0x3A, 0x3A}, {0x0B, 0x0B, 0x0B}};
    // Black through violet, red and orange to pale yellow.
    const std::array<std::array<double, 3>, 5> stops = {
        {{0, 0, 0}, {50, 10, 110}, {190, 20, 80}, {255, 130, 0}, {255, 250, 170}}};
    for (int i = 0; i < kHeatLevels; ++i) {
        // `at` runs from 0 to 4 over the five stops: level 32 gives about 2.03, just past the
        // third stop. `low` is held to the last stop but one, so that the top level, where `at` is
        // 4, still has a stop above it and reaches it with f = 1.
        const double at = static_cast<double>(i) / (kHeatLevels - 1) * (stops.size() - 1);
        const auto low = static_cast<std::size_t>(std::min<double>(at, stops.size() - 2));
        const double f = at - static_cast<double>(low);
        const auto mix = [&](int c) {
            return static_cast<std::uint8_t>(
                std::lround(stops[low][c] + (stops[low + 1][c] - stops[low][c]) * f));
        };
        colours.push_back({mix(0), mix(1), mix(2)});
    }
    return colours;
}

class Canvas {
  public:
    Canvas(int width, int height)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

    void set(int x, int y, std::uint8_t colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
    }
    // The right and bottom edges are exclusive, and whatever lies outside the picture is cut off;
    // an empty or reversed span draws nothing.
    void fill(int x0, int y0, int x1, int y1, std::uint8_t colour) {
        for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width_, x1); ++x)
                pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
    }

    // Text in the sign's first font, `scale` pixels a dot; returns its width.
    static int text_width(const std::string& text, int scale) {
        // A glyph's first byte is its width in dots. One blank dot follows each glyph, and the
        // last one is taken off again, so empty text has width 0.
        int width = 0;
        for (const char c : text) width += (glyph(c)[0] + 1) * scale;
        return std::max(0, width - scale);
    }
    void text(int x, int y, const std::string& text, std::uint8_t colour, int scale = 1) {
        for (const char c : text) {
            const std::uint8_t* entry = glyph(c);
            // The bytes after the width are the glyph's columns from left to right, with the
            // lowest bit as the top row.
            for (int column = 0; column < entry[0]; ++column)
                for (int row = 0; row < model::kGlyphRows; ++row)
                    if (entry[1 + column] >> row & 1)
                        fill(x + column * scale, y + row * scale, x + (column + 1) * scale,
                             y + (row + 1) * scale, colour);
            x += (entry[0] + 1) * scale;
        }
    }

    // Gives the pixels away instead of copying them, so it can only be called on a canvas that is
    // being given up.
    PlotPicture picture() && { return {width_, height_, std::move(pixels_), palette()}; }

  private:
    static const std::uint8_t* glyph(char c) {
        // A code outside the font is drawn as a question mark; that includes the negative values a
        // signed char gives for bytes above 127.
        const int code = c >= model::kFirstGlyphCode && c <= model::kLastGlyphCode ? c : '?';
        return &(*model::kFontTables[0])[static_cast<std::size_t>(code - model::kFirstGlyphCode) *
                                         model::kFontEntryBytes];
    }

    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

std::string format(const char* pattern, double value) {
    // Holds 31 characters and the terminator; snprintf cuts off a longer result.
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The step between time labels: the first of 1, 2, 5 times a power of ten (in seconds) that
// keeps them kLabelEveryPx apart.
double label_step_s(double px_per_s) {
    // At 800 pixels a second, 0.05 s would be 40 pixels and 0.1 s is 80, so the step is 0.1 s. The
    // loop ends only for a positive scale, which draw_plot gives with at least one pixel per
    // column.
    for (double decade = 0.01;; decade *= 10)
        for (const double m : {1.0, 2.0, 5.0})
            if (m * decade * px_per_s >= kLabelEveryPx) return m * decade;
}

std::uint8_t look_colour(BlockLook look) {
    switch (look) {
        case BlockLook::kGood:
            return kGood;
        case BlockLook::kDoubtful:
            return kDoubtful;
        case BlockLook::kLost:
            break;
    }
    return kLost;
}

}  // namespace

PlotPicture draw_plot(const SignalTrace& trace) {
    const std::vector<TraceColumn>& columns = trace.columns();
    // An empty trace counts as one column, which keeps the division below valid and still gives a
    // picture with its axis.
    const int count = std::max<int>(1, static_cast<int>(columns.size()));
    // Rounded up, so the plot is at least kMinPlotWidth wide: 100 columns get 8 pixels each, 800
    // in all, while from 720 columns on each gets one.
    const int px_per_column = std::max(1, (kMinPlotWidth + count - 1) / count);
    const int plot_width = count * px_per_column;
    // From the top, the band starts at 6, the envelope at 46, the spectrogram at 152 and the time
    // axis at 392.
    const int band_y = kTop, envelope_y = band_y + kBandHeight + kGap;
    const int spectrum_y = envelope_y + kEnvelopeHeight + kGap;
    const int axis_y = spectrum_y + kSpectrumHeight;
    Canvas canvas(kLeft + plot_width + kRight, axis_y + kAxisHeight);
    const double px_per_s = px_per_column / trace.column_s();
    const auto x_of = [&](double s) { return kLeft + static_cast<int>(std::lround(s * px_per_s)); };
    const int right = kLeft + plot_width;

    // The envelope: each column's loudest sample, and its RMS over it, around the middle line.
    const int middle = envelope_y + kEnvelopeHeight / 2;
    // One less than half the height, so that a full-scale peak, 49 rows either side of the middle
    // row, stays inside the envelope's 100 rows.
    const double half = kEnvelopeHeight / 2 - 1;
    canvas.fill(kLeft, middle, right, middle + 1, kAxis);
    // The whole recording has to be scanned before any column is drawn, as each heat level is
    // relative to this maximum. Zero power is passed over because it has no logarithm.
    double strongest_db = -300;
    for (const TraceColumn& column : columns)
        for (const float p : column.power)
            if (p > 0)
                strongest_db = std::max(strongest_db, 10 * std::log10(static_cast<double>(p)));
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const TraceColumn& column = columns[static_cast<std::size_t>(i)];
        const int x0 = kLeft + i * px_per_column, x1 = x0 + px_per_column;
        const int peak = static_cast<int>(std::lround(std::min(1.0f, column.peak) * half));
        const int rms = static_cast<int>(
            std::lround(std::min(1.0, std::sqrt(static_cast<double>(column.mean_square))) * half));
        canvas.fill(x0, middle - peak, x1, middle + peak + 1, kPeak);
        // Drawn after the peak, so that the smaller RMS bar stays visible on top of it.
        canvas.fill(x0, middle - rms, x1, middle + rms + 1, kRms);
        // The spectrogram: each bin's level against the strongest of the whole recording.
        for (int k = 0; k < kSpectrumBins; ++k) {
            const float p = column.power[static_cast<std::size_t>(k)];
            const double db = p > 0 ? 10 * std::log10(p) : -300;
            // With the strongest bin at -20 dB, a bin at -50 dB has level 0.5 and heat 32, and one
            // at -80 dB or below has heat 0. The strongest itself comes to 64, which the clamp
            // brings down to 63.
            const double level = (db - (strongest_db - kHeatRangeDb)) / kHeatRangeDb;
            const int heat = std::clamp(static_cast<int>(level * kHeatLevels), 0, kHeatLevels - 1);
            // Bin 0 is at the bottom, its two rows just above the time axis; higher bins go
            // upwards.
            const int y = spectrum_y + kSpectrumHeight - (k + 1) * kBinRows;
            canvas.fill(x0, y, x1, y + kBinRows, static_cast<std::uint8_t>(kFirstHeat + heat));
        }
    }
    canvas.text(4, envelope_y + kEnvelopeHeight / 2 - 3, "level", kText);
    canvas.text(4, band_y + kBandHeight / 2 - 3, "blocks", kText);
    canvas.text(4, spectrum_y, "3 kHz", kText);
    canvas.text(4, axis_y - 8, "0 Hz", kText);

    // The sign's two tones: a tick and their frequency at each side, a dotted line across.
    for (const double hz : {decode::kLowToneHz, 2 * decode::kLowToneHz}) {
        // A bin of 25 Hz is two rows high, so 1000 Hz would lie 80 rows above the axis.
        const int y =
            spectrum_y + kSpectrumHeight - static_cast<int>(std::lround(hz / kBinHz * kBinRows));
        canvas.fill(kLeft - 8, y, kLeft - 1, y + 1, kToneMark);
        canvas.fill(right + 1, y, right + 8, y + 1, kToneMark);
        for (int x = kLeft; x < right; x += 6) canvas.set(x, y, kToneMark);
        canvas.text(4, y - 3, format("%.0f Hz", hz), kToneMark);
    }

    // Each block: its span in the band in the colour of how it fared, with its index and SNR,
    // and its ends marked down through the envelope and the spectrogram.
    for (const TracedBlock& block : trace.blocks()) {
        const std::uint8_t colour = look_colour(block.look);
        // A block's times are worked out apart from the columns and can reach past them, so both
        // ends are held to the plot. A very short block is widened to one pixel.
        const int x0 = std::clamp(x_of(block.start_s), kLeft, right);
        const int x1 = std::clamp(std::max(x_of(block.end_s), x0 + 1), kLeft, right);
        canvas.fill(x0, band_y, x1, band_y + kBandHeight, colour);
        canvas.fill(x0, band_y, x0 + 1, band_y + kBandHeight, kBackground);  // apart from the last
        for (const int x : {x0, x1 - 1})
            for (int y = envelope_y; y < axis_y; y += 2) canvas.set(x, y, colour);
        const std::string index = block.index >= 0 ? std::to_string(block.index) : "?";
        // The text needs three free pixels on either side; in a narrower block it is left out
        // rather than run into the next one.
        if (Canvas::text_width(index, 2) + 6 <= x1 - x0)
            canvas.text(x0 + 3, band_y + 3, index, kOnBand, 2);
        const std::string snr = block.snr_measured ? format("%.0f dB", block.snr_db) : "";
        if (!snr.empty() && Canvas::text_width(snr, 1) + 6 <= x1 - x0)
            canvas.text(x0 + 3, band_y + kBandHeight - 10, snr, kOnBand);
    }

    // The time axis.
    canvas.fill(kLeft, axis_y, right, axis_y + 1, kAxis);
    const double step = label_step_s(px_per_s);
    const double end_s = plot_width / px_per_s;
    // Each time is a multiple of the step, not a running sum, so rounding errors do not build up.
    // The small allowance keeps a label that falls exactly on the end.
    for (int i = 0; i * step <= end_s + 1e-9; ++i) {
        const double s = i * step;
        const int x = x_of(s);
        canvas.fill(x, axis_y, x + 1, axis_y + 5, kAxis);
        const std::string label = format(step < 1 ? "%.2f s" : "%.0f s", s);
        const int width = Canvas::text_width(label, 1);
        // right + kRight is the picture's width: a label that would be cut off there is dropped,
        // though its tick stays.
        if (x + width / 2 < right + kRight)
            canvas.text(std::max(0, x - width / 2), axis_y + 8, label, kText);
    }
    return std::move(canvas).picture();
}

}  // namespace plot
