/*
 * Reads the sign's columns back as glyphs and words the result with its fonts for the text report.
 */
#include "decode/received_message.h"

namespace decode {

static_assert(kSignColumns == kColumns);

message::GlyphReading received_message(const Recording& recording) {
    const SignColumns sign = recording.sign();
    const auto known = recording.sign_known();
    std::array<std::uint8_t, kColumns> dots{};
    std::array<bool, kColumns> readable{};
    for (int c = 0; c < kColumns; ++c) {
        dots[c] = sign[c];
        // sign_known() has one flag per screen, so 24 neighbouring columns share it: column 50
        // takes the flag of screen 2.
        readable[c] = known[c / kScreenColumns];
    }
    return message::read_glyphs(dots, readable);
}

std::string text_with_fonts(const message::GlyphReading& reading) {
    std::string out = "\"" + reading.text + "\" (";
    // With one run or none the text is not repeated, and the font comes from the message itself.
    if (reading.runs.size() <= 1) return out + "font " + std::to_string(reading.message.font) + ")";
    for (std::size_t i = 0; i < reading.runs.size(); ++i)
        out += (i ? ", font " : "font ") + std::to_string(reading.runs[i].font) + " \"" +
               reading.runs[i].text + "\"";
    return out + ")";
}

}  // namespace decode
