/*
 * Strips the message's columns to their dot bits, has the sign drawn from them as a PNG, and
 * commits that to the output once it is written.
 */
#include "host/recordings/sign_picture_output.h"

#include "png/sign_picture_png.h"

namespace host {

bool save_sign_picture(io::Output& output, const message::Message& message, bool animate,
                       std::string& error) {
    message::SignDots dots{};
    for (std::size_t i = 0; i < dots.size(); ++i) dots[i] = message.columns[i] & kDotBits;
    const std::vector<std::uint8_t> png =
        png::sign_picture_png(dots, message::kEveryScreen, animate);
    // An empty encoding counts as failure; nothing has been written to `output` by then.
    if (png.empty()) {
        error = "cannot encode the sign picture";
        return false;
    }
    return output.write(png, error) && output.commit(error);
}

}  // namespace host
