/*
 * Opens the requested outputs together, writes each one, and puts them in place only when all
 * writes succeeded. The two save helpers make the contents, and write_fonts_out() picks between
 * them by the option each output carries.
 */
#include "host/fonts/fonts_out.h"

#include <cstdio>

#include "font/editor_font_bdf.h"
#include "font/font_sheet.h"
#include "io/output.h"
#include "png/png_codec.h"

namespace host {

namespace {

// commit() runs only after a successful write, so `error` comes from the step that failed.
bool save_editor_font(io::Output& output, int font, std::string& error) {
    return output.write(font::editor_font_bdf(font), error) && output.commit(error);
}

bool save_font_sheet(io::Output& output, std::string& error) {
    const font::FontSheet sheet = font::font_sheet();
    const std::vector<std::uint8_t> png =
        png::encode_indexed_png(sheet.pixels, sheet.width, sheet.height, font::kSheetPalette);
    // An empty result is the encoder's sign of failure.
    if (png.empty()) {
        error = "cannot encode the font sheet";
        return false;
    }
    return output.write(png, error) && output.commit(error);
}

}  // namespace

int write_fonts_out(const Options& options) {
    io::handle_signals_for_outputs();
    std::vector<io::NamedPath> wanted;
    // A set export_font requires export_path to be set too: it is dereferenced unchecked.
    if (options.export_font) wanted.push_back({"--export-font", *options.export_path});
    if (options.font_sheet_path) wanted.push_back({"--font-sheet", *options.font_sheet_path});
    std::string error;
    std::optional<std::vector<io::Output>> outputs = io::open_outputs(wanted, {}, error);
    if (!outputs) {
        std::fprintf(stderr, "quelm: %s\n", error.c_str());
        return 2;
    }
    // Must come before the first commit(), so that no file is replaced while another can still
    // fail.
    for (io::Output& output : *outputs) output.hold_until_all_done();
    bool written = true;
    // After a failure the remaining outputs are skipped, which keeps the first error for the
    // message below.
    for (io::Output& output : *outputs)
        written = written && (output.name().option == "--export-font"
                                  ? save_editor_font(output, *options.export_font, error)
                                  : save_font_sheet(output, error));
    if (!written || !io::put_all_in_place(*outputs, error)) {
        std::fprintf(stderr, "quelm: %s\n", error.c_str());
        return 1;
    }
    // Warnings don't change the exit status.
    for (const io::Output& output : *outputs)
        if (!output.warning().empty())
            std::fprintf(stderr, "quelm: %s\n", output.warning().c_str());
    return 0;
}

}  // namespace host
