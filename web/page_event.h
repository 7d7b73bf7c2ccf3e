// One event of the page's queue as the page's script writes it into the module's memory, and the
// numbers of its kinds and flags. The page reads these numbers from the module at start
// (quelm_page_numbers), so that they are written here only.
#pragma once

#include <cstdint>
#include <string>

namespace web {

inline constexpr int kCodeSize = 32, kKeySize = 16;

enum PageEventType : std::int32_t {
    kEventKeyDown = 1,
    kEventKeyUp = 2,
    kEventLoad = 3,     // a message file's text to put into the editor
    kEventPaste = 4,    // text to type at the cursor, as one undo step
    kEventPicture = 5,  // a picture to put into the editor
};

enum PageEventFlag : std::int32_t {
    kFlagShift = 1,
    kFlagCtrl = 2,
    kFlagAlt = 4,
    kFlagAltGraph = 8,
    kFlagNumLock = 16,
    kFlagCapsLock = 32,
    kFlagRepeat = 64,
};

struct PageEvent {
    std::int32_t type;     // a PageEventType
    std::int32_t flags;    // PageEventFlag bits; for kEventLoad and kEventPaste the length of the
                           // text; for kEventPicture 1 to put it at the cursor
    char code[kCodeSize];  // KeyboardEvent.code, NUL-terminated
    char key[kKeySize];    // KeyboardEvent.key, NUL-terminated
};

// The numbers above and the layout of PageEvent, as JSON for the page's script.
std::string page_numbers_json();

}  // namespace web
