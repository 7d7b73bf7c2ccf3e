// A picture made into columns of the message: every pixel falls in one of two tones by its
// luminance (light above half, dark at or below), a transparent pixel is background, and the
// less common tone is lit, so that dark-on-light and light-on-dark pictures both come out as
// drawn. The picture is one character: its first column carries the character-start marker.
// Pure code: the hosts decode the file (libpng, the browser) and hand over the pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "io/result.h"
#include "message/message_file.h"

namespace message {

inline constexpr int kPictureMaxWidth = kColumns;
inline constexpr int kPictureMaxHeight = 7;  // the sign's dot rows

// Decoded pixels: width x height, four bytes each (red, green, blue, alpha), row by row from
// the top.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The column bytes of `picture`, one a pixel column, its rows from the top dot down (a picture
// under 7 rows high stands at the top). A picture of no pixels, or wider than 288 or taller
// than 7, is an error that says its size.
io::Result<std::vector<std::uint8_t>> picture_columns(const RgbaPicture& picture);

// A message that is the picture alone: its columns from column 0, blank columns after it, font
// 1, the cursor after the picture (on the last column when it fills the message).
Message picture_message(std::span<const std::uint8_t> columns);

// Puts `columns` into `message` at its cursor: the columns from the cursor on move right to make
// room and the cursor goes after the picture. Only unlit columns at the end of the message may
// be pushed past its last column; when more would be, returns an error that says how many
// columns are free and leaves `message` as it was.
io::Result<Message> insert_picture(const Message& message, std::span<const std::uint8_t> columns);

// How many columns a picture inserted at the cursor of `message` may have.
int free_columns_at_cursor(const Message& message);

}  // namespace message
