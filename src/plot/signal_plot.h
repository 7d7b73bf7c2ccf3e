// A recording as a picture, for a user debugging an audio link: each block's span coloured by
// how it fared (good, doubtful, lost) with its index and SNR written on it; the envelope; a
// spectrogram from 0 to 3 kHz with the sign's two tones marked; and a time axis. quelm-decode
// writes it as a PNG (--plot) and the web page's Receive panel shows the same picture.
#pragma once

#include <cstdint>
#include <vector>

#include "message/sign_picture.h"
#include "plot/signal_trace.h"

namespace plot {

struct PlotPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // palette indexes, row by row from the top
    std::vector<message::PaletteColour> palette;
};

PlotPicture draw_plot(const SignalTrace& trace);

}  // namespace plot
