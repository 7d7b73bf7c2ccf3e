#include "receiver/outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/received_message.h"
#include "io/output.h"
#include "io/words.h"
#include "message/message_file.h"
#include "message/sign_picture.h"
#include "plot/signal_plot.h"
#include "png/png_codec.h"
#include "png/sign_picture_png.h"
#include "receiver/end_signal.h"
#include "receiver/exit_status.h"
#include "receiver/say.h"

namespace receiver {

namespace {

// Writes the message the recording carries to `output`; names the screens left unlit.
bool save_received(io::Output& output, const decode::Recording& recording) {
    const std::string text = message::format_message(decode::received_message(recording).message);
    std::string error;
    if (!output.write(text, error) || !output.commit(error)) {
        say(error);
        return false;
    }
    const std::string path = io::escaped_text(output.name().path);
    const std::vector<int> missing = recording.missing();
    if (!missing.empty()) {
        std::string screens;
        for (const int index : missing)
            screens += (screens.empty() ? "" : ", ") + std::to_string(index);
        say(path + ": screens " + screens + " had no good block and are left unlit");
    }
    return true;
}

// Draws what the recording carries as the sign shows it to `output`, a doubtful screen marked.
bool save_sign_picture(io::Output& output, const decode::Recording& recording, bool animate) {
    const decode::SignColumns sign = recording.sign(true);
    const std::array<bool, decode::kBlockCount> known = recording.sign_known();
    const std::array<bool, decode::kBlockCount> doubtful = recording.sign_doubtful();
    message::SignDots dots{};
    message::ScreensKnown screens{}, doubtful_screens{};
    std::copy(sign.begin(), sign.end(), dots.begin());
    std::copy(known.begin(), known.end(), screens.begin());
    std::copy(doubtful.begin(), doubtful.end(), doubtful_screens.begin());
    const std::vector<std::uint8_t> png =
        png::sign_picture_png(dots, screens, animate, doubtful_screens);
    std::string error = "cannot encode the sign picture";
    if (png.empty() || !output.write(png, error) || !output.commit(error)) {
        say(error);
        return false;
    }
    return true;
}

// Says why `output` is not written: nothing was received to put in it. A file already there
// stays as it was.
void keep_unwritten(const io::Output& output) {
    struct stat info {};
    const bool there = stat(output.name().path.c_str(), &info) == 0;
    say(output.name().option + ": " + io::file_words(output.name(), true) +
        (there ? " is left as it was" : " is not written") +
        ": no block was received whole, so there is nothing to " +
        (output.name().option == "--save" ? "save" : "draw"));
}

// Draws the signal as the trace holds it to `output`: written whatever was received.
bool save_plot(io::Output& output, const plot::SignalTrace& trace) {
    const plot::PlotPicture picture = plot::draw_plot(trace);
    const std::vector<std::uint8_t> png =
        png::encode_indexed_png(picture.pixels, picture.width, picture.height, picture.palette);
    std::string error = "cannot encode the plot";
    if (png.empty() || !output.write(png, error) || !output.commit(error)) {
        say(error);
        return false;
    }
    return true;
}

}  // namespace

int exit_status(const Outputs& outputs, const decode::Recording& recording) {
    // A file is replaced only by what was received: with no good block, it stays.
    const std::array<bool, decode::kBlockCount> known = recording.sign_known();
    const bool received = std::find(known.begin(), known.end(), true) != known.end();
    tell_end_signal(outputs.save != nullptr && received);
    for (const io::Output* output : {outputs.save, outputs.sign_picture})
        if (output && !received) keep_unwritten(*output);
    if (received && outputs.save && !save_received(*outputs.save, recording))
        return kExitIncomplete;
    if (received && outputs.sign_picture &&
        !save_sign_picture(*outputs.sign_picture, recording, outputs.animate))
        return kExitIncomplete;
    if (outputs.plot && outputs.trace && !save_plot(*outputs.plot, *outputs.trace))
        return kExitIncomplete;
    if (recording.complete()) return kExitComplete;
    if (!recording.input_lost.empty()) return kExitInputLost;
    return recording.problem.empty() && !recording.carrier_heard() ? kExitNoSignal
                                                                   : kExitIncomplete;
}

}  // namespace receiver
