// The text of the editor page (display page 0) and the help page (display page 1), in code
// page 437, and the page set-up that writes them at start-up.
#pragma once

#include <array>
#include <cstdint>

#include "editor.h"

inline constexpr int kEditorPageChars = 2000;         // 25 rows of 80
inline constexpr int kHelpPageChars = 1920;           // 24 rows of 80
inline constexpr std::uint8_t kPageAttribute = 0x0F;  // white glyphs, the rest of each cell black

extern const std::array<std::uint8_t, kEditorPageChars> EDITOR_PAGE;
extern const std::array<std::uint8_t, kHelpPageChars> HELP_PAGE;

// Writes HELP_PAGE to page 1 and EDITOR_PAGE to page 0 so that all 25 editor rows stand in
// their places although the last cell of the page scrolls when written.
void setup_pages(Editor& e);
