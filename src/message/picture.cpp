/*
 * Turns decoded pixels into column bytes and places those columns in a message. picture_columns()
 * checks the size, sorts the pixels into tones and sets a dot for each pixel of the lit tone. Its
 * columns then go to picture_message() for a message of their own, or to insert_picture(), which
 * asks free_columns_at_cursor() for the room before it moves anything. Refusals come back as
 * failed results with a text for the user.
 */
#include "message/picture.h"

#include <algorithm>

namespace message {

namespace {

constexpr std::uint8_t kOpaqueFrom = 128;  // alpha below this is transparent
constexpr std::uint8_t kMarker = 0x80;
constexpr std::uint8_t kDots = 0x7F;

enum class Tone { kBackground, kDark, kLight };

// Rec. 601 luminance in thousandths of full scale; light is above half of it.
Tone tone_of(const std::uint8_t* pixel) {
    if (pixel[3] < kOpaqueFrom) return Tone::kBackground;
    // The weights add up to 1000, so white gives 255000. Doubling avoids a division: grey 127
    // gives 254000 and is dark, grey 128 gives 256000 and is light.
    const long luminance = 299L * pixel[0] + 587L * pixel[1] + 114L * pixel[2];
    return luminance * 2 > 255'000L ? Tone::kLight : Tone::kDark;
}

std::string size_words(const RgbaPicture& picture) {
    return std::to_string(picture.width) + " x " + std::to_string(picture.height) + " pixels";
}

}  // namespace

io::Result<std::vector<std::uint8_t>> picture_columns(const RgbaPicture& picture) {
    using Columns = io::Result<std::vector<std::uint8_t>>;
    const auto limits = " (a picture for the sign is at most " + std::to_string(kPictureMaxWidth) +
                        " x " + std::to_string(kPictureMaxHeight) + " pixels)";
    if (picture.width < 1 || picture.height < 1)
        return Columns::failure("the picture has no pixels (" + size_words(picture) + ")");
    if (picture.width > kPictureMaxWidth || picture.height > kPictureMaxHeight)
        return Columns::failure(
            "the picture is " + size_words(picture) + ", too " +
            (picture.width > kPictureMaxWidth
                 ? (picture.height > kPictureMaxHeight ? "wide and too tall" : "wide")
                 : "tall") +
            limits);
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    // The tone loop reads four bytes a pixel by index, so a buffer of any other size is refused
    // first.
    if (picture.rgba.size() != pixels * 4)
        return Columns::failure("the picture's pixels are incomplete");

    std::vector<Tone> tones(pixels);
    long dark = 0, light = 0, background = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        tones[i] = tone_of(&picture.rgba[i * 4]);
        dark += tones[i] == Tone::kDark;
        light += tones[i] == Tone::kLight;
        background += tones[i] == Tone::kBackground;
    }
    // The less common tone is the figure; a tie is read as dark drawn on light. A picture whose
    // opaque pixels are all of one tone is that tone on a transparent background, or, without
    // transparent pixels, no figure at all.
    Tone lit = dark <= light ? Tone::kDark : Tone::kLight;
    // One opaque tone beside transparent pixels is lit itself. With no transparent pixels `lit`
    // becomes kBackground and no dot is set; a wholly transparent picture ends at kLight, which
    // none of its pixels has, and is blank too.
    if (dark == 0 || light == 0)
        lit = background == 0 ? Tone::kBackground : (dark ? Tone::kDark : Tone::kLight);

    std::vector<std::uint8_t> columns(static_cast<std::size_t>(picture.width), 0);
    // The first column keeps its marker even if none of its dots is lit, since the dots are only
    // ORed in. Row y sets bit y, and the limit of 7 rows keeps bit 7 for the marker.
    columns[0] = kMarker;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (lit != Tone::kBackground &&
                tones[static_cast<std::size_t>(y) * picture.width + x] == lit)
                columns[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1u << y);
    return columns;
}

// Takes at most kColumns columns, the width limit that picture_columns() enforces.
Message picture_message(std::span<const std::uint8_t> columns) {
    Message m = blank_message();
    std::copy(columns.begin(), columns.end(), m.columns.begin());
    m.cursor = std::min(static_cast<int>(columns.size()), kColumns - 1);
    return m;
}

// Counts unlit columns back from the end, ignoring markers, and caps the count at the columns from
// the cursor on. With the last 100 of 288 columns unlit, a cursor at 150 leaves 100 free and one
// at 200 leaves 88.
int free_columns_at_cursor(const Message& message) {
    int unlit_at_end = 0;
    while (unlit_at_end < kColumns &&
           (message.columns[static_cast<std::size_t>(kColumns - 1 - unlit_at_end)] & kDots) == 0)
        ++unlit_at_end;
    return std::min(unlit_at_end, kColumns - message.cursor);
}

io::Result<Message> insert_picture(const Message& message, std::span<const std::uint8_t> columns) {
    const int width = static_cast<int>(columns.size());
    const int free = free_columns_at_cursor(message);
    if (width > free)
        return io::Result<Message>::failure(
            "the picture is " + std::to_string(width) + " columns wide and " +
            (free == 0 ? std::string("no column is")
                       : std::to_string(free) + (free == 1 ? " column is" : " columns are")) +
            " free at the cursor (column " + std::to_string(message.cursor) +
            "); nothing was inserted");
    Message m = message;
    const auto at = m.columns.begin() + message.cursor;
    // The ranges overlap and move right, so the copy runs from the back. It must come before the
    // picture is written over the old columns. With the cursor at 10 and a width of 3, column 10
    // goes to 13 and 284 to 287; the last three, found unlit above, drop out.
    std::copy_backward(at, m.columns.end() - width, m.columns.end());
    std::copy(columns.begin(), columns.end(), at);
    m.cursor = std::min(message.cursor + width, kColumns - 1);
    return m;
}

}  // namespace message
