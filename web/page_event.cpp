/*
 * Builds one JSON object of three groups, event kinds, flag bits and struct layout, from the
 * constants and offsetof, so a changed value or member order reaches the script by itself; a new
 * constant needs its own field here.
 */
#include "page_event.h"

#include <cstddef>

namespace web {

std::string page_numbers_json() {
    const auto field = [](const char* name, std::size_t value) {
        return std::string("\"") + name + "\": " + std::to_string(value);
    };
    // With 4-byte type and flags, flags lies at 4, code at 8 and key at 8 + 32 = 40; type has no
    // entry, being first at 0.
    return "{\"event\": {" + field("keyDown", kEventKeyDown) + ", " + field("keyUp", kEventKeyUp) +
           ", " + field("load", kEventLoad) + ", " + field("paste", kEventPaste) + ", " +
           field("picture", kEventPicture) + "}, \"flag\": {" + field("shift", kFlagShift) + ", " +
           field("ctrl", kFlagCtrl) + ", " + field("alt", kFlagAlt) + ", " +
           field("altGraph", kFlagAltGraph) + ", " + field("numLock", kFlagNumLock) + ", " +
           field("capsLock", kFlagCapsLock) + ", " + field("repeat", kFlagRepeat) +
           "}, \"layout\": {" + field("flags", offsetof(PageEvent, flags)) + ", " +
           field("code", offsetof(PageEvent, code)) + ", " + field("codeSize", kCodeSize) + ", " +
           field("key", offsetof(PageEvent, key)) + ", " + field("keySize", kKeySize) + "}}";
}

}  // namespace web
