// quelm-windows-icon: writes the program's icon (host/icon) as a Windows .ico file, for the
// resource the Windows programs carry: 16, 32, 48 and 256 pixels, each a 32-bit image with its
// alpha. Built for the build machine by scripts/windows, with no library.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/icon/icon.h"

namespace {

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// One image as an icon holds it: a bitmap header, the pixels bottom row first in blue, green,
// red, alpha, and a mask of one bit a pixel that the alpha makes unused (all zero).
std::vector<std::uint8_t> icon_image(int size) {
    const std::vector<std::uint8_t> rgba = host::icon::draw_rgba(size);
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(size * 2));  // the pixels and the mask
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * size + x) * 4)];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    const std::size_t mask_row = static_cast<std::size_t>((size + 31) / 32 * 4);
    out.insert(out.end(), mask_row * static_cast<std::size_t>(size), 0);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quelm-windows-icon OUTPUT.ico\n", stderr);
        return 2;
    }
    const int sizes[] = {16, 32, 48, 256};
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : sizes) images.push_back(icon_image(size));
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));  // 0 stands for 256
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "quelm-windows-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
