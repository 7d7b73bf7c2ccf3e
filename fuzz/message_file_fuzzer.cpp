// Feeds arbitrary bytes to the message-file reader and to the glyph reader. A file is read whole
// (and then written back the same) or refused at a place in it; a reading keeps every received
// column's dots, leaves the columns not received blank, and keeps the cursor in the message.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "message/glyph_reader.h"
#include "message/message_file.h"

namespace {

void check_file(std::string_view text) {
    auto parsed = message::parse_message(text);
    if (const auto* error = std::get_if<message::FormatError>(&parsed)) {
        if (error->line < 1 || error->column < 1 || error->expected.empty()) std::abort();
        return;
    }
    const message::Message& m = std::get<message::Message>(parsed);
    auto again = message::parse_message(message::format_message(m));
    if (!std::holds_alternative<message::Message>(again) || std::get<message::Message>(again) != m)
        std::abort();
}

void check_reading(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, kColumns> dots{};
    std::array<bool, kColumns> readable{};
    for (int c = 0; c < kColumns; ++c) {
        const std::uint8_t byte = static_cast<std::size_t>(c) < size ? data[c] : 0;
        dots[c] = byte & kDotBits;
        readable[c] = (byte & 0x80) == 0;
    }
    const message::GlyphReading reading = message::read_glyphs(dots, readable);
    for (int c = 0; c < kColumns; ++c) {
        const std::uint8_t out = reading.message.columns[c];
        if (readable[c] ? (out & kDotBits) != dots[c] : out != kBlankColumn) std::abort();
    }
    if (reading.message.cursor < 0 || reading.message.cursor > kLastColumn) std::abort();
    std::string joined;
    for (const message::TextRun& run : reading.runs) joined += run.text;
    if (joined != reading.text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] == 0xFF) {
        check_reading(data + 1, size - 1);
    } else {
        check_file(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    return 0;
}
