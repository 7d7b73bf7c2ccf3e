// quelm-window-picture: draws a headless screenshot (the 640x350 page) as the window shows it at
// scale 1, with the window's own layout and drawing code: stretched to the 4:3 shape of an EGA
// monitor (640x480), the strip under it, 640x500 in all. The pictures in docs/ are made so.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/playback/progress_strip.h"
#include "host/recordings/screenshot.h"
#include "host/sdl/indexed_blit.h"
#include "host/sdl/window_layout.h"
#include "io/output.h"

namespace {

constexpr const char* kUsage =
    "usage: quelm-window-picture [--sent] PAGE.png OUTPUT.png\n"
    "\n"
    "Draws PAGE.png, a 640x350 screenshot of quelm --headless, as the window shows it at\n"
    "scale 1: 640x480 with the 4:3 shape of an EGA monitor and the strip under it (640x500),\n"
    "as an indexed PNG. --sent: the strip as after a transfer, saying SENT.\n"
    "Exit status 0 when written, 2 otherwise.\n";

// The page's EGA colour indexes, from its pixels' colours; an error when it is no page.
std::string read_page(const char* path, std::vector<std::uint8_t>& indexes) {
    // libpng leaves its error text inside this struct; returning it copies it into the string
    // before the struct goes away.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) return png.message;
    if (png.width != pc::kScreenWidth || png.height != pc::kScreenHeight) {
        // Once the header has been read, libpng holds memory until the image is finished or freed.
        // This return skips png_image_finish_read, which would release it.
        png_image_free(&png);
        return "not a 640x350 page";
    }
    // Asks libpng for three bytes per pixel whatever the file's own format, so an indexed PNG can
    // be matched by colour too. It must be set before PNG_IMAGE_SIZE works out the buffer.
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return png.message;
    indexes.clear();
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        // The match must be exact: one pixel off the palette refuses the whole picture. This also
        // turns away pages that were rescaled or saved with loss.
        int found = -1;
        for (int c = 0; c < 16 && found < 0; ++c) {
            const host::Rgb& ega = host::kEgaPalette[c];
            if (ega.r == rgb[i] && ega.g == rgb[i + 1] && ega.b == rgb[i + 2]) found = c;
        }
        if (found < 0) return "a pixel is no EGA colour";
        indexes.push_back(static_cast<std::uint8_t>(found));
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool sent = argc == 4 && std::string(argv[1]) == "--sent";
    // Moves past --sent, so PAGE is argv[1] and OUTPUT is argv[2] either way. argc is not lowered,
    // which is why the next check expects 4.
    if (sent) ++argv;
    if (argc != (sent ? 4 : 3)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<std::uint8_t> page;
    if (const std::string error = read_page(argv[1], page); !error.empty()) {
        std::fprintf(stderr, "quelm-window-picture: %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    // The window's drawing into a 32-bit surface whose "colours" are the indexes themselves.
    const SDL_Point size = host::sdl::window_size(1, true);
    // A surface in plain memory: it needs neither a window nor a display.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, size.x, size.y, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        std::fprintf(stderr, "quelm-window-picture: %s\n", SDL_GetError());
        return 2;
    }
    Uint32 indexes[16];
    // Each index maps to itself, so colour 12 is stored as the pixel value 12 and can be read back
    // below without a palette search.
    for (Uint32 i = 0; i < 16; ++i) indexes[i] = i;
    const host::sdl::WindowLayout layout = host::sdl::layout_window(size.x, size.y, true);
    const std::vector<std::uint8_t> strip =
        sent ? host::playback::draw_outcome_strip({true, kScreens})
             : host::playback::draw_progress_strip(std::nullopt);
    host::sdl::blit_indexed(surface, layout.picture, page.data(), pc::kScreenWidth,
                            pc::kScreenHeight, indexes);
    host::sdl::blit_indexed(surface, layout.strip, strip.data(), pc::kScreenWidth,
                            host::playback::kStripHeight, indexes);
    std::vector<pc::Pixel> pixels;
    for (int y = 0; y < size.y; ++y) {
        // pitch counts bytes and may be more than four times the width, so the row is found in
        // bytes before the cast to pixels.
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < size.x; ++x) pixels.push_back(static_cast<pc::Pixel>(row[x]));
    }
    // The indexes have been copied into `pixels` by now, and the encoder needs nothing from the
    // surface.
    SDL_FreeSurface(surface);
    std::string error;
    const std::vector<std::uint8_t> png = host::encode_indexed_png(pixels, size.x, size.y);
    // An empty result means the encoding failed; the message set here then keeps write_file from
    // being called.
    if (png.empty()) error = std::string("quelm-window-picture: ") + argv[2] + ": cannot encode";
    if (!error.empty() || !io::write_file({"quelm-window-picture", argv[2]}, png, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return 0;
}
