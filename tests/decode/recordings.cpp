/*
 * Provides two recordings together with the message columns they must decode to, each made on
 * first use and kept in a function-local static. One is written straight from synthesized samples.
 * For the other the real editor runs a key script, and the expected columns are read back from the
 * pixels of its screenshot. Failures travel as text: a step returns an empty string on success,
 * and otherwise its reason ends up in `unavailable`, which callers must look at before they use
 * the rest.
 */
#include "decode/recordings.h"

#include <png.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "support/test_files.h"

namespace recordings {

namespace {

// The view: 4 lines of 72 columns; column p of line k has its dot j in the 6x8 cell at
// x 8p+33, y 42+61k+8j. A lit dot fills its cell's row 3 from the left edge, which the XOR
// cursor (x 8p+34 to 8p+37) never covers.
constexpr int kColumnsPerLine = 72;
constexpr int kFirstCellX = 33, kCellPitchX = 8;
constexpr int kFirstLineY = 42, kLinePitchY = 61, kCellPitchY = 8, kProbeRowInCell = 3;
constexpr png_byte kLitRgb[3] = {0xFF, 0x55, 0x55};  // EGA light red

// The directory is created at the first call and removed with its contents when the static is
// destroyed at normal program exit.
testing_support::TempDir& scratch() {
    static testing_support::TempDir dir;
    return dir;
}

Source make_synthesized() {
    Source source;
    source.expected = synth::test_message();
    source.wav = scratch_path("synthesized.wav");
    if (!synth::write_wav_u8(source.wav, synth::message_samples(source.expected)))
        source.unavailable = "cannot write " + source.wav;
    return source;
}

// The screenshot is read only after a successful editor run, so `expected` means nothing while
// `unavailable` holds a reason.
Source make_from_editor() {
    Source source;
    source.wav = scratch_path("editor.wav");
    const std::string png = scratch_path("editor.png");
    source.unavailable = run_editor(kEditorScript, source.wav, png);
    if (source.unavailable.empty()) source.unavailable = screenshot_columns(png, source.expected);
    return source;
}

}  // namespace

const char* const kEditorScript =
    "F1 \"QUELM A1\" F2 \"Font 2\" F3 \"three3\" F4 \"FOUR 4\" F5 \"Five?5\" F6 \"six 6\"\n"
    "F8\n";

std::string scratch_path(const std::string& name) {
    return scratch().path(name);
}

std::string run_editor(const std::string& script, const std::string& wav, const std::string& png) {
    if (!std::filesystem::exists(QUELM_BINARY)) return std::string("no editor at ") + QUELM_BINARY;
    // The script's name is derived from the WAV's, so runs with different WAV paths do not
    // overwrite each other's scripts.
    const std::string keys = wav + ".keys";
    std::ofstream(keys) << script;
    const auto result = testing_support::run_command(
        testing_support::quoted(QUELM_BINARY) + " --headless --keys " +
        testing_support::quoted(keys) + " --wav " + testing_support::quoted(wav) +
        " --screenshot " + testing_support::quoted(png));
    if (result.status != 0)
        return "quelm exited with " + std::to_string(result.status) + ": " + result.err;
    // Exit status 0 alone does not prove that both files were made, so each is looked for.
    if (!std::filesystem::exists(wav)) return "quelm wrote no WAV";
    if (!std::filesystem::exists(png)) return "quelm wrote no screenshot";
    return "";
}

std::string screenshot_columns(const std::string& png, synth::Message& columns) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return "cannot read " + png;
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it: three
    // bytes per pixel for RGB.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the index arithmetic below relies on.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return "cannot decode " + png;
    // The probe positions are fixed for this size. The farthest is x 33 + 8 * 71 = 601, y 42 + 61
    // * 3 + 8 * 6 + 3 = 276, so all stay inside the picture.
    if (image.width != 640 || image.height != 350) return png + " is not 640x350";
    // Dots are only ever added with OR, so old contents have to go first.
    columns = {};
    for (int i = 0; i < 288; ++i) {
        const int x = kFirstCellX + kCellPitchX * (i % kColumnsPerLine);
        for (int j = 0; j < 7; ++j) {
            const int y = kFirstLineY + kLinePitchY * (i / kColumnsPerLine) + kCellPitchY * j +
                          kProbeRowInCell;
            const png_byte* rgb = &pixels[(static_cast<size_t>(y) * image.width + x) * 3];
            if (rgb[0] == kLitRgb[0] && rgb[1] == kLitRgb[1] && rgb[2] == kLitRgb[2])
                columns[i] |= 1 << j;
        }
    }
    return "";
}

const Source& synthesized() {
    static const Source source = make_synthesized();
    return source;
}

const Source& from_editor() {
    static const Source source = make_from_editor();
    return source;
}

}  // namespace recordings
