/*
 * Compares a running editor with a second one drawn afresh and returns the first difference as
 * text. The checks on the data area come first. Only when they pass is the reference machine
 * brought to the same buffer and cursor, and its page 0 compared with the real one over the view.
 * Last, the message field is matched against texts written to a scratch page. The reference
 * machine and the scratch page are static and unlocked, so the screen checks belong on one thread.
 */
#include "support/invariants.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "model/font_tables.h"
#include "pc/video_bios.h"
#include "screen/message_field.h"
#include "screen/view.h"
#include "shell/editor_shell.h"

namespace testing_support {

namespace {

// Both ends are included: 608 - 31 + 1 = 578 pixels across and 283 - 39 + 1 = 245 rows.
constexpr int kViewLeft = 31, kViewRight = 608, kViewTop = 39, kViewBottom = 283;
// Covers x 16 to 207 and y 14 to 27; pixels outside it play no part in recognising a message.
constexpr int kFieldX = 16, kFieldY = 14, kFieldWidth = 192, kFieldHeight = 14;

// A second PC that has run start-up, on which the expected view is drawn afresh. It remembers
// the buffer and cursor it drew last, so that the same view is not drawn twice in a row.
struct Reference {
    pc::Pc pc{pc::PcConfig{}, pc::HostLinks{}};
    DataArea* d = nullptr;
    std::array<std::uint8_t, kColumns> drawn_buf{};
    // Stands for "nothing drawn yet", so that the first check draws even when the buffer is all
    // zeros, as drawn_buf is at the start.
    int drawn_cursor = -1;
    Reference() {
        // Only the memory and screen that start-up leaves are wanted, so a PowerOff is swallowed
        // and d is taken whichever way the run ends.
        try {
            run_program(pc, kDefaultDataSegment);
        } catch (const pc::PowerOff&) {
        }
        d = &data_area_at(pc.memory(), kDefaultDataSegment);
    }
};

Reference& reference() {
    static Reference r;
    return r;
}

// Writes the text to the scratch page and compares pixels, since the editor's screen is the only
// evidence of what it shows. The scratch page is not cleared between calls, so each text has to
// cover what the one before it wrote.
bool field_shows(const pc::Pc& pc, std::string_view text, std::uint8_t colour) {
    static pc::VideoBios scratch(pc::kModeEga640x350);
    scratch.write_string(colour, 0, kMessageRow, kMessageColumn,
                         {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    for (int y = kFieldY; y < kFieldY + kFieldHeight; ++y) {
        const auto at = static_cast<std::ptrdiff_t>(y) * pc::kScreenWidth + kFieldX;
        if (std::memcmp(pc.video().page(0).data() + at, scratch.page(0).data() + at, kFieldWidth) !=
            0)
            return false;
    }
    return true;
}

}  // namespace

// A shown page other than 0 counts as help; a prompt is recognised by its pixels on page 0 and not
// by a variable of the editor.
bool waiting_inside_prompt_or_help(const pc::Pc& pc) {
    return pc.video().shown_page() != 0 || field_shows(pc, EXIT_MSG, kPromptColour) ||
           field_shows(pc, ERASE_MSG, kPromptColour);
}

std::string check_data_area_invariants(const DataArea& d) {
    if (d.NEW_CURSOR > kLastColumn)
        return "NEW_CURSOR " + std::to_string(d.NEW_CURSOR) + " out of range";
    if (d.OLD_CURSOR != d.NEW_CURSOR)
        return "OLD_CURSOR " + std::to_string(d.OLD_CURSOR) + " != NEW_CURSOR " +
               std::to_string(d.NEW_CURSOR);
    if (std::memcmp(d.CHAR_OLD, d.CHAR_BUF, kColumns) != 0) return "CHAR_OLD differs from CHAR_BUF";
    // Fonts count from 1, so 0 is refused and kFontCount itself is accepted.
    if (d.FONTBASE < 1 || d.FONTBASE > model::kFontCount)
        return "FONTBASE " + std::to_string(d.FONTBASE) + " is none of the six fonts";
    return "";
}

std::string check_editor_invariants(const pc::Pc& pc, const DataArea& d) {
    // Has to come first: the cursor is handed to the drawing code below, which should get a column
    // in range.
    if (std::string broken = check_data_area_invariants(d); !broken.empty()) return broken;

    Reference& ref = reference();
    if (ref.drawn_cursor != d.NEW_CURSOR ||
        std::memcmp(ref.drawn_buf.data(), d.CHAR_BUF, kColumns) != 0) {
        std::memcpy(ref.d->CHAR_BUF, d.CHAR_BUF, kColumns);
        Editor e{ref.pc, *ref.d, kDefaultDataSegment};
        // Forced mode draws every column whatever the shadow holds: 0 to 286, then 287.
        ref.d->TEMP_CURSOR = 0;
        ref.d->THRESHOLD = kLastColumn;
        UPDATE_SCREEN(e);
        ref.d->TEMP_CURSOR = kLastColumn;
        ref.d->THRESHOLD = kLastColumn;
        UPDATE_SCREEN(e);
        // Both cursors get the same column, the settled state that check_data_area_invariants asks
        // of the editor.
        ref.d->NEW_CURSOR = ref.d->OLD_CURSOR = d.NEW_CURSOR;
        UPDATE_CURSOR(e);
        std::memcpy(ref.drawn_buf.data(), d.CHAR_BUF, kColumns);
        ref.drawn_cursor = d.NEW_CURSOR;
    }
    const pc::Page& shown = pc.video().page(0);
    const pc::Page& fresh = ref.pc.video().page(0);
    for (int y = kViewTop; y <= kViewBottom; ++y) {
        // Whole rows first, pixel by pixel only to name the first that differs.
        const auto row = static_cast<std::ptrdiff_t>(y) * pc::kScreenWidth;
        if (std::memcmp(shown.data() + row + kViewLeft, fresh.data() + row + kViewLeft,
                        kViewRight + 1 - kViewLeft) == 0)
            continue;
        for (int x = kViewLeft; x <= kViewRight; ++x)
            if (pc.video().pixel(0, x, y) != ref.pc.video().pixel(0, x, y))
                return "view pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                       std::to_string(pc.video().pixel(0, x, y)) + ", a fresh rendering has " +
                       std::to_string(ref.pc.video().pixel(0, x, y));
    }

    // The two prompts are accepted as well, so this check does not tell a waiting prompt from the
    // command loop.
    const std::pair<std::string_view, std::uint8_t> messages[] = {{CLEAR_MSG, 0},
                                                                  {EXIT_MSG, kPromptColour},
                                                                  {ERASE_MSG, kPromptColour},
                                                                  {DSP_ERR_MSG, kPromptColour},
                                                                  {DSP_ABORT_MSG, kPromptColour},
                                                                  {QUELM_XFER_MSG, kNoticeColour}};
    for (const auto& [text, colour] : messages)
        if (field_shows(pc, text, colour)) return "";
    return "the message field shows none of the six messages";
}

}  // namespace testing_support
