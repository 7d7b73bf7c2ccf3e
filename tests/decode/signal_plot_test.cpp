// quelm-decode --plot: a transfer from the headless editor with one block broken by a dropout,
// drawn as a picture, read back: each block's span in the colour of how it came, the two tones
// bright in the spectrogram where the blocks are; and the picture's memory bounded for a long
// input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "plot/signal_trace.h"
#include "png/png_codec.h"
#include "support/programs.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::TempDir;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kGoodColour{0x2F, 0xA8, 0x4F}, kLostColour{0xD0, 0x3A, 0x3A};
constexpr Rgb kToneMarkColour{0xFF, 0xD2, 0x3F};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

Picture picture_at(const std::string& path) {
    const std::string bytes = read_file(path);
    auto decoded =
        png::read_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      1 << 16, 1 << 16);
    if (!decoded) {
        ADD_FAILURE() << path << ": " << decoded.error();
        return {};
    }
    return {decoded->width, decoded->height, decoded->rgba};
}

// The runs of `colour` along row `y`, as their first columns.
std::vector<int> runs_of(const Picture& picture, int y, Rgb colour) {
    std::vector<int> starts;
    for (int x = 0; x < picture.width; ++x)
        if (picture.at(x, y) == colour && (x == 0 || !(picture.at(x - 1, y) == colour)))
            starts.push_back(x);
    return starts;
}

TEST(SignalPlot, EachBlockIsColouredByHowItCameAndTheTonesShowWhereTheBlocksAre) {
    TempDir dir;
    const auto typed = run_command("echo 'F1 \"Plot me\" F8' | " +
                                   testing_support::quelm_command("--headless --keys - --wav " +
                                                                  quoted(dir.path("sent.wav"))));
    ASSERT_EQ(typed.status, 0) << typed.err;
    // A dropout of 0.15 s half a second into block 3 breaks it.
    const auto json = testing_support::run_decoder("--json " + quoted(dir.path("sent.wav")));
    const std::size_t block3 = json.out.find("\"index\": 3,");
    ASSERT_NE(block3, std::string::npos) << json.out;
    const std::size_t start_at = json.out.find("\"start_s\": ", block3) + 11;
    const double start_s = std::stod(json.out.substr(start_at));
    std::string wav = read_file(dir.path("sent.wav"));
    const auto hole = static_cast<std::size_t>((start_s + 0.5) * 11025) + 44;
    std::fill_n(wav.begin() + static_cast<std::ptrdiff_t>(hole), 11025 * 15 / 100, '\x80');
    std::ofstream(dir.path("hole.wav"), std::ios::binary) << wav;

    const auto drawn = testing_support::run_decoder(quoted(dir.path("hole.wav")) + " --plot " +
                                                    quoted(dir.path("plot.png")));
    EXPECT_EQ(drawn.status, 1) << drawn.err;
    const Picture plot = picture_at(dir.path("plot.png"));
    ASSERT_GT(plot.width, 1000);  // a column every 10 ms of the 14 s
    // The band of the blocks across the top: eleven good spans, the fourth one lost.
    const int band_y = 26;  // between the index and the SNR written on each span
    const std::vector<int> good = runs_of(plot, band_y, kGoodColour);
    const std::vector<int> lost = runs_of(plot, band_y, kLostColour);
    ASSERT_EQ(good.size(), 11u);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_GT(lost[0], good[2]);
    EXPECT_LT(lost[0], good[3]);
    // The tones' marks at the left; along their rows the spectrogram is bright inside the
    // blocks' spans, and much brighter than at 2.9 kHz.
    std::vector<int> tone_rows;
    for (int y = 0; y < plot.height; ++y)
        if (plot.at(plot.width - 8, y) == kToneMarkColour) tone_rows.push_back(y);
    ASSERT_EQ(tone_rows.size(), 2u);
    const int top_row = tone_rows[0] - (tone_rows[1] - tone_rows[0]) * 3 / 2;  // about 2.9 kHz
    const auto brightness = [&](int y) {
        long sum = 0;
        int count = 0;
        for (std::size_t i = 0; i + 1 < good.size(); ++i)
            for (int x = good[i] + 30; x < good[i] + 60; ++x, ++count) {
                const Rgb c = plot.at(x, y);
                sum += c.r + c.g + c.b;
            }
        return static_cast<double>(sum) / count;
    };
    for (const int y : tone_rows) {
        EXPECT_GT(brightness(y + 1), 400) << y;
        EXPECT_GT(brightness(y + 1), 2 * brightness(top_row)) << y;
    }

    // Without any signal the picture is drawn all the same: there is no block in it.
    std::string quiet = read_file(dir.path("sent.wav"));
    std::fill(quiet.begin() + 44, quiet.end(), '\x80');
    std::ofstream(dir.path("quiet.wav"), std::ios::binary) << quiet;
    const auto silent = testing_support::run_decoder(quoted(dir.path("quiet.wav")) + " --plot " +
                                                     quoted(dir.path("quiet.png")));
    EXPECT_EQ(silent.status, 3) << silent.err;
    const Picture nothing = picture_at(dir.path("quiet.png"));
    EXPECT_TRUE(runs_of(nothing, band_y, kGoodColour).empty());
    EXPECT_TRUE(runs_of(nothing, band_y, kLostColour).empty());
}

// However long the input, the trace holds at most kMostColumns: columns merge, each then
// spanning twice as long, and the time it covers stays whole.
TEST(SignalPlot, ALongInputKeepsBoundedColumns) {
    constexpr double kRateHz = 4000;
    plot::SignalTrace trace(kRateHz);
    std::vector<float> second(static_cast<std::size_t>(kRateHz));
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 689 * i / kRateHz));
    for (int s = 0; s < 100; ++s) trace.feed(second, 1, 0);
    EXPECT_LE(trace.columns().size(), plot::SignalTrace::kMostColumns);
    EXPECT_DOUBLE_EQ(trace.column_s(), 4 * plot::SignalTrace::kFirstColumnS);
    EXPECT_NEAR(trace.columns().size() * trace.column_s(), 100, 0.1);
    EXPECT_DOUBLE_EQ(trace.duration_s(), 100);
    // The tone's bin holds the sine's power (a full-scale sine's is 1), its neighbours' little.
    const auto& power = trace.columns()[trace.columns().size() / 2].power;
    const int bin = static_cast<int>(689 / plot::kBinHz);
    EXPECT_NEAR(power[bin], 0.25, 0.1);
    EXPECT_LT(power[bin + 4], 0.01);
}

}  // namespace
