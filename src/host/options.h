// The command line of quelm, for both hosts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_area.h"
#include "io/result.h"
#include "pc/pc.h"

namespace host {

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::optional<std::string> keys_path;  // "-" for standard input
    std::optional<std::string> screenshot_path;
    std::optional<std::string> wav_path;
    std::optional<std::string> trace_path;
    std::optional<std::string> load_path;       // headless: the message to start with
    std::optional<std::string> save_path;       // headless: where the message goes at the end
    std::optional<std::string> message_path;    // the window: the message file it edits
    std::optional<std::string> insert_path;     // a picture put at the cursor of the start message
    std::optional<std::string> insert_text;     // text put at the cursor in a BDF font
    std::optional<std::string> font_file_path;  // the BDF font of --insert-text
    std::optional<std::pair<int, int>> font_rows;  // the font's rows FIRST to LAST on the sign
    std::optional<int> export_font;                // write font 1-6 as BDF to export_path, exit
    std::optional<std::string> export_path;
    std::optional<std::string> font_sheet_path;    // write the glyph sheet of the fonts, exit
    std::optional<std::string> sign_picture_path;  // headless: the sign's dots as a PNG
    bool animate = false;                          // the sign picture as its screens in turn
    bool play = false;  // headless: every transfer plays through the audio output in real time
    std::optional<std::uint16_t> sound_card_base = pc::kDefaultSoundCardBase;
    bool sound_card_given = false;
    std::uint16_t data_segment = kDefaultDataSegment;
    int scale = 0;  // 0: the largest that fits the screen
    bool no_aspect = false;
    bool fullscreen = false;
    // The window and --play: the sound output by name ("" or unset: the default) and its level.
    std::optional<std::string> output_device;
    std::optional<double> level_db;
    bool list_devices = false;                      // print the outputs and inputs, and exit
    std::optional<std::string> check_level_source;  // --check-level: the input that listens
};

// Parses argv; on bad input the failure names the option (without "quelm: ").
io::Result<Options> parse_options(const std::vector<std::string>& args);
// Sets the option `name` ("--scale") that takes a value, as the command line would; why the
// value is wrong, or nullopt.
std::optional<std::string> set_option_value(std::string_view name, const std::string& value,
                                            Options& o);
std::string usage_text();

}  // namespace host
