/*
 * Plays a key script through the editor inside the constructor, so a test starts from a finished
 * run, and reads results back from the screen. The readers work from pixels, not from the data
 * area, so they check what was really drawn. The dot and cursor readers share column_place for
 * their coordinates.
 */
#include "support/harness.h"

#include <gtest/gtest.h>

#include "host/keys/key_script.h"
#include "pc/rom_font.h"
#include "shell/editor_shell.h"

namespace testing_support {

Harness::Harness(std::string_view script, HarnessConfig config) {
    auto parsed = host::parse_key_script(script);
    if (auto* error = std::get_if<host::ScriptError>(&parsed)) {
        ADD_FAILURE() << "bad test script: " << error->message;
        // ADD_FAILURE records the failure but does not return, so an empty script is put in for
        // the std::get below to find.
        parsed = host::KeyScript{};
    }
    keys_ = std::make_unique<host::ScriptKeySource>(std::get<host::KeyScript>(parsed));
    // The keys go through the undo history as in every host.
    history_keys_ = std::make_unique<host::HistoryKeys>(*keys_, config.data_segment, history_host_);
    pc::HostLinks links;
    links.keys = history_keys_.get();
    links.audio = &wav_;
    links.trace = &trace_;
    links.bell = &bell_;
    pc::PcConfig pc_config;
    pc_config.sound_card_base = config.sound_card_base;
    pc_ = std::make_unique<pc::Pc>(pc_config, links);
    // A run may end by this exception; catching it here lets the members below be set in that case
    // too.
    try {
        run_program(*pc_, config.data_segment);
    } catch (const pc::PowerOff&) {
    }
    d_ = &data_area_at(pc_->memory(), config.data_segment);
    editor_ = std::make_unique<Editor>(Editor{*pc_, *d_, config.data_segment});
}

std::string typed_in_font(int font, std::string_view text) {
    std::string script = "F" + std::to_string(font) + " \"";
    for (const char c : text) {
        // A bare quote or backslash would be read as script syntax, so a"b in font 2 becomes F2
        // "a\"b".
        if (c == '"' || c == '\\') script += '\\';
        script += c;
    }
    return script + "\"";
}

ColumnPlace column_place(int column) {
    const int line = column / kLineColumns;
    return {8 * (column % kLineColumns) + 32, 42 + 61 * line};
}

std::uint8_t screen_dots(const pc::VideoBios& video, int column) {
    const ColumnPlace at = column_place(column);
    std::uint8_t dots = 0;
    for (int j = 0; j < 7; ++j) {
        // The left pixel of a cell's middle rows is light red only for a lit dot, under the
        // cursor too.
        if (video.pixel(0, at.x_origin + 1, at.top + 8 * j + 3) == 12)
            dots |= static_cast<std::uint8_t>(1 << j);
    }
    return dots;
}

int screen_cursor(const pc::VideoBios& video) {
    int found = -1;
    for (int column = 0; column < kColumns; ++column) {
        const ColumnPlace at = column_place(column);
        // The bottom pixel row of the top cell is black in every cell, yellow under the cursor.
        if (video.pixel(0, at.x_origin + 3, at.top + 7) == 14) {
            // A second bar makes the place ambiguous, so the answer is the same as for none.
            if (found != -1) return -1;
            found = column;
        }
    }
    return found;
}

std::uint8_t Harness::shown_dots(int column) const {
    return screen_dots(pc_->video(), column);
}

int Harness::shown_cursor() const {
    return screen_cursor(pc_->video());
}

// Compares each 8 by 14 cell with the ROM glyphs and takes the first match, counting any nonzero
// colour as lit. A cell without a match becomes '?', which keeps the row at 80 characters but
// looks like a real question mark.
std::string Harness::text_row(int page, int row) const {
    std::string text;
    for (int col = 0; col < 80; ++col) {
        int best = -1;
        for (int k = 0; k < 256 && best < 0; ++k) {
            const int code = (k + 0x20) & 0xFF;  // printable first: blank cells read as spaces
            const pc::RomGlyph& glyph = pc::rom_font_glyph(static_cast<std::uint8_t>(code));
            bool same = true;
            for (int gy = 0; gy < 14 && same; ++gy)
                for (int gx = 0; gx < 8 && same; ++gx) {
                    const bool lit = pc_->video().pixel(page, col * 8 + gx, row * 14 + gy) != 0;
                    same = lit == ((glyph[gy] & (0x80 >> gx)) != 0);
                }
            if (same) best = code;
        }
        text.push_back(best < 0 ? '?' : static_cast<char>(best));
    }
    return text;
}

std::string Harness::message_field() const {
    return text_row(0, 1).substr(2, 24);
}

}  // namespace testing_support
