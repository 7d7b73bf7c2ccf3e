// The Receive panel's decoder: the samples of the microphone, pushed in by the Receive panel
// (page/panels/receive.js) as they come, decoded by the same receiver code as quelm-decode; each
// block is kept as it is completed, and the signal is traced for the picture quelm-decode --plot
// draws.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/report.h"
#include "message/sign_picture.h"
#include "plot/signal_plot.h"
#include "plot/signal_trace.h"

namespace {

struct Reception {
    explicit Reception(double rate_hz) : decoder(rate_hz), trace(rate_hz) {
        recording.rate_hz = rate_hz;
    }
    decode::Decoder decoder;
    plot::SignalTrace trace;
    decode::Recording recording;  // the blocks received so far
    std::vector<float> input;     // where the panel puts the next samples
    std::string json;
};

std::unique_ptr<Reception> reception;
message::SignPicture sign_picture;
std::vector<std::uint32_t> sign_rgba;  // the picture as canvas pixels (R, G, B, A in memory)
plot::PlotPicture plot_picture;
std::vector<std::uint32_t> plot_rgba;

// A picture of palette indexes as canvas pixels.
void to_rgba(const std::vector<std::uint8_t>& pixels, const message::PaletteColour* palette,
             std::vector<std::uint32_t>& rgba) {
    rgba.resize(pixels.size());
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const message::PaletteColour& c = palette[pixels[i]];
        rgba[i] = 0xFF000000u | std::uint32_t{c.b} << 16 | std::uint32_t{c.g} << 8 | c.r;
    }
}

}  // namespace

extern "C" {

// Starts a reception of samples at `rate_hz`, forgetting the last one. Returns where the panel
// writes up to `chunk` samples at a time for quelm_receive_feed.
EMSCRIPTEN_KEEPALIVE float* quelm_receive_start(double rate_hz, int chunk) {
    reception = std::make_unique<Reception>(rate_hz);
    reception->input.resize(static_cast<std::size_t>(chunk));
    return reception->input.data();
}

// Decodes the next `count` samples; returns how many blocks they completed.
EMSCRIPTEN_KEEPALIVE int quelm_receive_feed(int count) {
    if (!reception || count < 0 || static_cast<std::size_t>(count) > reception->input.size())
        return 0;
    const std::span<const float> samples(reception->input.data(), static_cast<std::size_t>(count));
    reception->trace.feed(samples, 1, 0);
    reception->decoder.feed(samples);
    const std::vector<decode::DecodedBlock> blocks = reception->decoder.take_blocks();
    decode::Recording& recording = reception->recording;
    for (const decode::DecodedBlock& block : blocks) {
        recording.blocks.push_back(block);
        reception->trace.add_block(block);
    }
    recording.duration_s = reception->decoder.duration_s();
    recording.hearing = reception->decoder.hearing(false);
    return static_cast<int>(blocks.size());
}

// The input has ended: the blocks still open are decided. Returns how many that completed.
EMSCRIPTEN_KEEPALIVE int quelm_receive_end() {
    if (!reception) return 0;
    reception->decoder.end();
    const int completed = quelm_receive_feed(0);
    // What was heard, with the strongest frequencies when no block was good.
    decode::Recording& recording = reception->recording;
    recording.hearing = reception->decoder.hearing(!recording.missing().empty());
    return completed;
}

// The sign as received so far, drawn as quelm-decode --sign-picture draws it, as canvas pixels;
// its size is quelm_receive_sign_width() x quelm_receive_sign_height().
EMSCRIPTEN_KEEPALIVE const std::uint32_t* quelm_receive_sign() {
    message::SignDots dots{};
    message::ScreensKnown known{}, doubtful{};
    if (reception) {
        const decode::SignColumns sign = reception->recording.sign(true);
        const auto received = reception->recording.sign_known();
        const auto unsure = reception->recording.sign_doubtful();
        std::copy(sign.begin(), sign.end(), dots.begin());
        std::copy(received.begin(), received.end(), known.begin());
        std::copy(unsure.begin(), unsure.end(), doubtful.begin());
    }
    sign_picture = message::draw_sign(dots, known, doubtful);
    to_rgba(sign_picture.pixels, message::kSignPalette.data(), sign_rgba);
    return sign_rgba.data();
}
EMSCRIPTEN_KEEPALIVE int quelm_receive_sign_width() {
    return sign_picture.width;
}
EMSCRIPTEN_KEEPALIVE int quelm_receive_sign_height() {
    return sign_picture.height;
}

// The signal heard so far, drawn as quelm-decode --plot draws it, as canvas pixels; its size is
// quelm_receive_plot_width() x quelm_receive_plot_height().
EMSCRIPTEN_KEEPALIVE const std::uint32_t* quelm_receive_plot() {
    plot_picture = plot::draw_plot(reception ? reception->trace : plot::SignalTrace(48000));
    to_rgba(plot_picture.pixels, plot_picture.palette.data(), plot_rgba);
    return plot_rgba.data();
}
EMSCRIPTEN_KEEPALIVE int quelm_receive_plot_width() {
    return plot_picture.width;
}
EMSCRIPTEN_KEEPALIVE int quelm_receive_plot_height() {
    return plot_picture.height;
}

// The reception so far in the receiver's JSON (a NUL-terminated string).
EMSCRIPTEN_KEEPALIVE const char* quelm_receive_json() {
    if (!reception) return "{\"blocks\": []}";
    reception->json = decode::json_report("microphone", reception->recording);
    return reception->json.c_str();
}
}
