// What the window tests keep on disk: a folder of their own, and the PNG pictures they compare.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/x11_display.h"
#include "host/recordings/screenshot.h"

namespace desktop_test {

// A folder under /tmp for one test: removed after it when it passed, kept and named when it
// failed, for a look at what the programs left there.
class TestFolder {
  public:
    explicit TestFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        if (path_.empty()) return;
        if (testing::Test::HasFailure()) {
            std::cerr << "kept for a look: " << path_ << "\n";
        } else {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }

    bool ok() const { return !path_.empty(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string string() const { return path_.string(); }
    operator const std::filesystem::path&() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The pixels of a PNG file as RGB.
inline std::optional<Image> read_png(const std::filesystem::path& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return std::nullopt;
    Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        image.rgb.push_back((bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2]);
    return image;
}

// Whether the strip under the picture of a window at scale 1 shows `strip`.
inline bool window_strip_is(const std::optional<Image>& window,
                            const std::vector<std::uint8_t>& strip) {
    if (!window || window->width != 640 || window->height != 500) return false;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 640; ++x) {
            const host::Rgb c = host::kEgaPalette[strip[y * 640 + x]];
            if (window->at(x, 480 + y) != std::uint32_t(c.r << 16 | c.g << 8 | c.b)) return false;
        }
    }
    return true;
}

}  // namespace desktop_test
