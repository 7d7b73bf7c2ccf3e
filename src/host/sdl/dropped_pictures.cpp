/*
 * Queues dropped files as their events arrive, then loads them in one pass and empties the queue,
 * refused pictures included, so none is tried twice.
 */
#include "host/sdl/dropped_pictures.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "host/message/editor_message.h"
#include "host/message/picture_file.h"

namespace host::sdl {

void DroppedPictures::take(const SDL_DropEvent& drop) {
    if (drop.type != SDL_DROPFILE || !drop.file) return;
    // Shift is sampled at the drop, since it may be released before the picture is loaded.
    dropped_.push_back({drop.file, (SDL_GetModState() & KMOD_SHIFT) != 0});
    // SDL leaves freeing the name to the receiver; the queue holds its own copy by now.
    SDL_free(drop.file);
}

std::string DroppedPictures::put_in(pc::Pc& pc, std::uint16_t data_segment) {
    std::string note;
    for (const Dropped& picture : dropped_) {
        const std::string name = std::filesystem::path(picture.path).filename().string();
        const io::Result<std::vector<std::uint8_t>> columns =
            read_picture_file("dropped picture", picture.path);
        std::optional<std::string> refused;
        if (columns) refused = load_picture(pc, data_segment, *columns, picture.at_cursor);
        if (!columns || refused) {
            // Each picture overwrites the note, so an earlier refusal remains only on standard
            // error.
            note = columns ? name + ": " + *refused : columns.error();
            std::cerr << "quelm: " << note << "\n";
        } else {
            note = picture.at_cursor ? "put " + name + " in at the cursor" : "opened " + name;
        }
    }
    dropped_.clear();
    return note;
}

}  // namespace host::sdl
