/*
 * Sends exactly 24 bytes whatever the view's size, so `text` must hold at least 24 characters.
 */
#include "screen/message_field.h"

#include <span>

void WRITE_MESSAGE(Editor& e, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    e.pc.video_write_string(e.d.COLOUR, 0, kMessageRow, kMessageColumn,
                            std::span<const std::uint8_t>(bytes, kMessageLength));
}
