// Pictures on disk for the message: a PNG read and made into the columns of one character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/result.h"
#include "message/message_file.h"

namespace host {

// The column bytes of the PNG picture at `path`, given by `option`. A failure names the option,
// the file and what is wrong (its size, when it is too big for the sign).
io::Result<std::vector<std::uint8_t>> read_picture_file(const std::string& option,
                                                        const std::string& path);

// Whether the file at `path` is a regular file that starts as a PNG does.
bool is_png_file(const std::string& path);

// What --load starts with: the message of a message file, or a message that is the picture of a
// PNG file alone (told apart by the file's first bytes).
io::Result<message::Message> read_message_or_picture(const std::string& path);

// `start` (blank when nullopt) with the PNG picture at `path` put in at its cursor (--insert).
// A failure says the file's fault, or how many columns are free.
io::Result<message::Message> insert_picture_file(const std::string& path,
                                                 const std::optional<message::Message>& start);

}  // namespace host
