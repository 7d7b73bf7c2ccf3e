// quelm-icon: writes the program's icon (host/icon), the sign's dots spelling Q in the editor's
// first font, as a PNG of a given size or as an SVG.
#include "host/icon/icon.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "io/output.h"

namespace {

// Uses libpng's simplified interface in two passes: the first, with no buffer, only reports the
// size needed, and the second writes into a buffer of that size. An empty result means failure,
// which main turns into its message.
std::vector<std::uint8_t> encode_png(int size) {
    const std::vector<std::uint8_t> rgba = host::icon::draw_rgba(size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    // A row stride of 0 tells libpng that the rows follow each other without padding.
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> png(bytes);
    if (!png_image_write_to_memory(&image, png.data(), &bytes, 0, rgba.data(), 0, nullptr))
        return {};
    // The second call sets `bytes` to the length really written.
    png.resize(bytes);
    return png;
}

constexpr const char* kUsage =
    "usage: quelm-icon OUTPUT.png SIZE\n"
    "       quelm-icon OUTPUT.svg\n"
    "\n"
    "Draws the QUELM icon, the sign's dots spelling Q, as a SIZE x SIZE PNG (16 to 1024) or as\n"
    "an SVG. Exit status 0 when written, 2 otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    if (args.size() == 2 && args[0].ends_with(".png")) {
        const int size = std::atoi(std::string(args[1]).c_str());
        // Turning the number back into text catches what atoi lets through: "64px" and "064" both
        // read as 64, but neither equals "64".
        if (size < host::icon::kMinSize || size > host::icon::kMaxSize ||
            std::to_string(size) != args[1]) {
            std::fprintf(stderr, "quelm-icon: SIZE is a whole number from %d to %d, not '%s'\n",
                         host::icon::kMinSize, host::icon::kMaxSize, std::string(args[1]).c_str());
            return 2;
        }
        bytes = encode_png(size);
    } else if (args.size() == 1 && args[0].ends_with(".svg")) {
        const std::string svg = host::icon::draw_svg();
        // The SVG text is copied as bytes so that both formats share the write below.
        bytes.assign(svg.begin(), svg.end());
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    // With an error set here, the condition below stops before write_file, so no empty file
    // replaces an existing one.
    if (bytes.empty()) error = "quelm-icon: " + std::string(args[0]) + ": cannot encode the PNG";
    if (!error.empty() || !io::write_file({"quelm-icon", std::string(args[0])}, bytes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return 0;
}
