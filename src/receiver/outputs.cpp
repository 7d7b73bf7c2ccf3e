/*
 * Ends a run by writing the message and the sign picture when asked, then turns the state of the
 * recording into the exit status. exit_status() takes the steps in order, and a file that cannot
 * be written ends it at once with kExitIncomplete, whatever was received. Both helpers write and
 * then commit their output and report a failure themselves through say(), so the caller needs only
 * their bool. Gaps in the recording do not stop either file.
 */
#include "receiver/outputs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/received_message.h"
#include "io/words.h"
#include "message/message_file.h"
#include "message/sign_picture.h"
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
    // Missing screens are a notice after the commit, not a failure: true is still returned.
    // Indices 1 and 3 read "screens 1, 3".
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
    // This preset text is what gets reported when the picture comes back empty, since || then
    // skips write() and commit().
    std::string error = "cannot encode the sign picture";
    if (png.empty() || !output.write(png, error) || !output.commit(error)) {
        say(error);
        return false;
    }
    return true;
}

}  // namespace

int exit_status(const Outputs& outputs, const decode::Recording& recording) {
    tell_end_signal(outputs.save != nullptr);
    if (outputs.save && !save_received(*outputs.save, recording)) return kExitIncomplete;
    if (outputs.sign_picture &&
        !save_sign_picture(*outputs.sign_picture, recording, outputs.animate))
        return kExitIncomplete;
    if (recording.complete()) return kExitComplete;
    // An incomplete recording counts as no signal only when no problem was noted and no carrier
    // was heard; either one makes it kExitIncomplete.
    return recording.problem.empty() && !recording.carrier_heard() ? kExitNoSignal
                                                                   : kExitIncomplete;
}

}  // namespace receiver
