/*
 * Turns two screens drawn as UTF-8 text into code page 437 bytes and writes them to the display at
 * start-up. The row tables go through to_cp437, which calls cp437_of for one character after
 * another and packs the codes into a flat array, 80 to a row. This happens during constant
 * evaluation, so an unknown character or a row of the wrong width stops the build instead of
 * spoiling the screen. setup_pages then sends the finished bytes to display pages 1 and 0, in an
 * order that allows for the scroll caused by the screen's last cell.
 */
#include "screen/pages.h"

#include <string_view>

namespace {

// The pages as they look, in UTF-8; turned into code page 437 at compile time.
inline constexpr std::array<std::string_view, 25> kEditorPageRows = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║                             QUELM EDITOR VER 1.0                    F10=HELP ║",
    "╠══════════════════════════════════════════════════════════════════════════════╣",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "╟────────┬────────┬────────┬────────┬────────┬────────┬────────┬────────┬──────╢",
    "║   F1   │   F2   │   F3   │   F4   │   F5   │   F6   │        │   F8   │  F9  ║",
    "║  QUELM │  QUELM │  QUELM │  QUELM │ MINI-7 │  MONO  │        │ XFER TO│ EXIT ║",
    "║  CHIC  │  FONT  │  BOLDO │  DATA  │  FONT  │  ZARN  │        │  QUELM │      ║",
    "╚════════╧════════╧════════╧════════╧════════╧════════╧════════╧════════╧══════╝",
};
// One row fewer than the editor page: the text ends in row 23, column 79, so writing it never
// reaches the cell that scrolls. Pad an edited line with blanks to 80 characters, counting
// characters and not bytes.
inline constexpr std::array<std::string_view, 24> kHelpPageRows = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║                 ***** QUELM EDITOR CONTROL KEY SUMMARY *****                 ║",
    "║                                                         Esc = BACK to EDITOR ║",
    "╠══════════════════════════════════════════════════════════════════════════════╣",
    "║ CHARACTER CONTROL KEYS:                                                      ║",
    "║ 1) DELETE : Delete the character at the cursor position, cursor remains.     ║",
    "║ 2) BACKSPACE : Delete the previous character to left of cursor, cursor left. ║",
    "║ 3) CTRL-BACKSPACE : Delete only single column to left of cursor, cursor left.║",
    "║ 4) INSERT : Inserts single blank column at cursor location, cursor remains.  ║",
    "║                                                                              ║",
    "║ CURSOR CONTROL KEYS:                                                         ║",
    "║ 1) LEFT-ARROW : Move cursor left to next character or single column space.   ║",
    "║ 2) RIGHT-ARROW : Move cursor right to next character or single column space. ║",
    "║ 3) UP-ARROW : Move cursor up to next set of triple screens.                  ║",
    "║ 4) DOWN-ARROW : Move cursor down to next set of triple screens.              ║",
    "║ 5) TAB : Move cursor to start of next screen to right, nearest character.    ║",
    "║ 6) SHIFT-TAB : Move cursor to start ofnext screen to left, nearest character.║",
    "║                                                                              ║",
    "║ GENERAL CONTROL KEYS:                                                        ║",
    "║ 1) HOME : Erase all content and restart from the beginning. Confirm with 'Y'.║",
    "║ 2) ESCAPE (Esc) : Exit HELP screen or ABORT transfer to Quelm (F8) function. ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

// The code page 437 value of the character at the start of `text`, and its UTF-8 length.
constexpr std::pair<std::uint8_t, std::size_t> cp437_of(std::string_view text) {
    // A non-ASCII character newly used in a page needs an entry here. The order of the entries is
    // free, since no UTF-8 sequence is the beginning of another.
    constexpr std::pair<std::string_view, std::uint8_t> kBoxCharacters[] = {
        {"╔", 0xC9}, {"═", 0xCD}, {"╗", 0xBB}, {"║", 0xBA}, {"╠", 0xCC}, {"╣", 0xB9}, {"╟", 0xC7},
        {"─", 0xC4}, {"┬", 0xC2}, {"╢", 0xB6}, {"│", 0xB3}, {"╚", 0xC8}, {"╧", 0xCF}, {"╝", 0xBC}};
    // Where char is signed, a lead byte such as 0xE2 would be negative and pass the ASCII test
    // below, hence the cast. The text must not be empty; the loop in to_cp437 sees to that.
    const auto first = static_cast<unsigned char>(text[0]);
    // Printable ASCII has the same codes in code page 437, so the byte is passed on as it is.
    if (first < 0x80) return {first, 1};
    // For example, "╔" is the three bytes E2 95 94 and yields {0xC9, 3}.
    for (const auto& [utf8, code] : kBoxCharacters)
        if (text.starts_with(utf8)) return {code, utf8.size()};
    // A throw reached during constant evaluation is a compile error, so this needs no handler.
    throw "a character the pages do not use";
}

// kRows is deduced from the table: 25 rows give 2000 bytes and 24 give 1920. These must equal the
// sizes in the header, as arrays of different sizes are different types and the definitions below
// would not compile.
template <std::size_t kRows>
constexpr std::array<std::uint8_t, kRows * 80> to_cp437(
    const std::array<std::string_view, kRows>& rows) {
    std::array<std::uint8_t, kRows * 80> page{};
    // Runs on across rows without a reset, so row r starts at 80 * r as long as the rows before it
    // were exactly 80 characters wide.
    std::size_t out = 0;
    for (std::string_view row : rows) {
        std::size_t in_row = 0;
        while (!row.empty()) {
            const auto [code, length] = cp437_of(row);
            page[out++] = code;
            // The input advances by bytes while the output advances by cells: the top border is
            // 240 bytes long but fills 80 cells.
            row.remove_prefix(length);
            ++in_row;
        }
        // A row one character short would shift all later rows one cell to the left, so the width
        // is checked row by row and not just as a total.
        if (in_row != 80) throw "every page row holds 80 characters";
    }
    return page;
}

}  // namespace

// Declaring these constexpr forces the conversion to run in the compiler, which is what turns the
// throws above into build errors.
constexpr std::array<std::uint8_t, kEditorPageChars> kEditorPage = to_cp437(kEditorPageRows);
constexpr std::array<std::uint8_t, kHelpPageChars> kHelpPage = to_cp437(kHelpPageRows);
// The header's extern declarations give these copies external linkage, which the constexpr arrays
// lack. Their initialisers are constants, so other files can use them even during their own static
// initialisation.
const std::array<std::uint8_t, kEditorPageChars> EDITOR_PAGE = kEditorPage;
const std::array<std::uint8_t, kHelpPageChars> HELP_PAGE = kHelpPage;

// The bottom row has to go first: its scroll moves the whole page, and would push row 0 off the
// top if rows 0 to 23 were already there. The scroll in step 3 names no page; START selects page 0
// before calling this.
void setup_pages(Editor& e) {
    constexpr int kRowChars = 80;
    const std::span<const std::uint8_t> editor(EDITOR_PAGE);
    // 1. The help page fills rows 0 to 23 of page 1.
    e.pc.video_write_string(kPageAttribute, 1, 0, 0, HELP_PAGE);
    // 2. The editor's bottom row goes to row 24; its last cell scrolls page 0 up one row.
    e.pc.video_write_string(kPageAttribute, 0, 24, 0, editor.subspan(24 * kRowChars, kRowChars));
    // 3. Scrolling rows 23 and 24 down one row brings the bottom border back to row 24.
    e.pc.video_scroll_down(1, 0, 23, 0, 24, 79);
    // 4. Rows 0 to 23; the last lands in row 23, column 79, which does not scroll.
    e.pc.video_write_string(kPageAttribute, 0, 0, 0, editor.first(24 * kRowChars));
}
