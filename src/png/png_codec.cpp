#include "png/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace png {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Bounds for reading: a chunk's buffer (IDAT is read in pieces and is not bound by it), the
// ancillary chunks kept, and the size an image may declare.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;
constexpr png_uint_32 kMaxChunks = 64;
constexpr png_uint_32 kMaxSide = 1 << 16;

struct ReadCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

void read_from_span(png_structp png, png_bytep data, png_size_t length) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (cursor->bytes.size() - cursor->at < length) png_error(png, "the file ends too early");
    std::memcpy(data, cursor->bytes.data() + cursor->at, length);
    cursor->at += length;
}

// libpng's message for a fault, kept for the caller instead of printed.
void keep_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// The reader needs the image and its transparency, nothing else: every other ancillary chunk is
// skipped as it is read, without a buffer for it, so that a chunk that declares gigabytes costs
// nothing; and no chunk libpng does keep may hold more than a picture for the sign could need.
void limit_reading(png_structp png) {
    static constexpr png_byte kSkipped[] =
        "bKGD"
        "\0"
        "cHRM"
        "\0"
        "eXIf"
        "\0"
        "gAMA"
        "\0"
        "hIST"
        "\0"
        "iCCP"
        "\0"
        "iTXt"
        "\0"
        "oFFs"
        "\0"
        "pCAL"
        "\0"
        "pHYs"
        "\0"
        "sBIT"
        "\0"
        "sCAL"
        "\0"
        "sPLT"
        "\0"
        "sRGB"
        "\0"
        "tEXt"
        "\0"
        "tIME"
        "\0"
        "zTXt";
    constexpr int kSkippedCount = static_cast<int>(sizeof kSkipped / 5);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, kSkippedCount);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxChunks);
    png_set_user_limits(png, kMaxSide, kMaxSide);
}

void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_be16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[4],
               std::span<const std::uint8_t> data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + data.size()));
    put_be32(out, static_cast<std::uint32_t>(crc));
}

struct Chunk {
    std::string type;
    std::span<const std::uint8_t> data;
};

// The chunks of a PNG that libpng wrote, in order.
std::vector<Chunk> chunks_of(std::span<const std::uint8_t> file) {
    std::vector<Chunk> chunks;
    std::size_t at = sizeof kSignature;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = std::uint32_t{file[at]} << 24 |
                                     std::uint32_t{file[at + 1]} << 16 |
                                     std::uint32_t{file[at + 2]} << 8 | file[at + 3];
        chunks.push_back({std::string(reinterpret_cast<const char*>(&file[at + 4]), 4),
                          file.subspan(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// libpng writes the prepared rows; nothing here changes after its setjmp.
bool write_indexed(std::vector<std::uint8_t>& out, int width, int height, int depth,
                   std::vector<png_color>& colours, std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_to_vector, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool is_png(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature &&
           std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

// Reads the picture under libpng's longjmp. Only pointers live in this frame, so that nothing
// of C++ is left half made when libpng jumps back: false when it did.
bool read_png_under_jump(png_structp png, png_infop info, ReadCursor* cursor,
                         message::RgbaPicture* picture, std::vector<png_bytep>* rows, int max_width,
                         int max_height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, cursor, read_from_span);
    limit_reading(png);
    png_read_info(png, info);
    picture->width = static_cast<int>(png_get_image_width(png, info));
    picture->height = static_cast<int>(png_get_image_height(png, info));
    if (picture->width > max_width || picture->height > max_height) return true;
    // Every colour type and depth becomes 8-bit RGBA: palettes and grey expanded, a transparent
    // colour (tRNS) made alpha, 16 bits cut to 8, an opaque alpha added where there is none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t row_bytes = static_cast<std::size_t>(picture->width) * 4;
    picture->rgba.resize(row_bytes * static_cast<std::size_t>(picture->height));
    rows->resize(static_cast<std::size_t>(picture->height));
    for (int y = 0; y < picture->height; ++y)
        (*rows)[static_cast<std::size_t>(y)] = &picture->rgba[y * row_bytes];
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

io::Result<message::RgbaPicture> read_png(std::span<const std::uint8_t> bytes, int max_width,
                                          int max_height) {
    using Picture = io::Result<message::RgbaPicture>;
    if (!is_png(bytes)) return Picture::failure("not a PNG picture");
    std::string error;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, keep_error, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Picture::failure("out of memory");
    }
    ReadCursor cursor{bytes};
    message::RgbaPicture picture;
    std::vector<png_bytep> rows;
    const bool read =
        read_png_under_jump(png, info, &cursor, &picture, &rows, max_width, max_height);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) return Picture::failure("a damaged PNG picture (" + error + ")");
    return picture;
}

std::vector<std::uint8_t> encode_indexed_png(std::span<const std::uint8_t> indexes, int width,
                                             int height,
                                             std::span<const message::PaletteColour> palette) {
    if (width < 1 || height < 1 || palette.empty() || palette.size() > 256 ||
        indexes.size() != static_cast<std::size_t>(width) * height)
        return {};
    // Everything is prepared before libpng runs, so that nothing changes under its longjmp: the
    // rows packed (at bit depth 4 two pixels a byte, the left one in the high nibble) and the
    // palette.
    const int depth = palette.size() <= 16 ? 4 : 8;
    const std::size_t row_bytes = static_cast<std::size_t>(depth == 4 ? (width + 1) / 2 : width);
    std::vector<std::uint8_t> packed(row_bytes * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = indexes[static_cast<std::size_t>(y) * width + x];
            std::uint8_t& byte = packed[static_cast<std::size_t>(y) * row_bytes +
                                        static_cast<std::size_t>(depth == 4 ? x / 2 : x)];
            byte |= depth == 8 ? index
                               : static_cast<std::uint8_t>((index & 0x0F) << (x % 2 == 0 ? 4 : 0));
        }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = &packed[y * row_bytes];
    std::vector<png_color> colours(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours[i] = {palette[i].r, palette[i].g, palette[i].b};

    std::vector<std::uint8_t> out;
    if (!write_indexed(out, width, height, depth, colours, rows)) return {};
    return out;
}

std::vector<std::uint8_t> encode_animated_png(const std::vector<std::vector<std::uint8_t>>& frames,
                                              int width, int height,
                                              std::span<const message::PaletteColour> palette,
                                              int frame_ms) {
    // Each frame is encoded as a PNG of its own by libpng; its image data then goes into the
    // animation: the first frame's as the file's IDAT, the others' as fdAT chunks, each frame
    // after an fcTL that gives its place and time.
    if (frames.empty()) return {};
    std::vector<std::vector<std::uint8_t>> encoded;
    for (const std::vector<std::uint8_t>& frame : frames) {
        encoded.push_back(encode_indexed_png(frame, width, height, palette));
        if (encoded.back().empty()) return {};
    }
    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    std::uint32_t sequence = 0;
    const auto frame_control = [&] {
        std::vector<std::uint8_t> data;
        put_be32(data, sequence++);
        put_be32(data, static_cast<std::uint32_t>(width));
        put_be32(data, static_cast<std::uint32_t>(height));
        put_be32(data, 0);  // x offset
        put_be32(data, 0);  // y offset
        put_be16(data, static_cast<std::uint16_t>(frame_ms));
        put_be16(data, 1000);  // the delay in thousandths of a second
        data.push_back(0);     // dispose: none
        data.push_back(0);     // blend: source, the frame replaces what was there
        put_chunk(out, "fcTL", data);
    };
    for (std::size_t f = 0; f < encoded.size(); ++f) {
        bool first_data = true;
        for (const Chunk& chunk : chunks_of(encoded[f])) {
            if (f == 0 && chunk.type == "IHDR") {
                put_chunk(out, "IHDR", chunk.data);
                std::vector<std::uint8_t> animation;
                put_be32(animation, static_cast<std::uint32_t>(frames.size()));
                put_be32(animation, 0);  // plays: for ever
                put_chunk(out, "acTL", animation);
            } else if (f == 0 && chunk.type == "PLTE") {
                put_chunk(out, "PLTE", chunk.data);
            } else if (chunk.type == "IDAT") {
                if (first_data) frame_control();
                first_data = false;
                if (f == 0) {
                    put_chunk(out, "IDAT", chunk.data);
                } else {
                    std::vector<std::uint8_t> data;
                    put_be32(data, sequence++);
                    data.insert(data.end(), chunk.data.begin(), chunk.data.end());
                    put_chunk(out, "fdAT", data);
                }
            }
        }
    }
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace png
