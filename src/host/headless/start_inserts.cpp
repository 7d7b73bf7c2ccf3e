/*
 * Works on a copy of the start message: the picture goes in first, then the text into whatever the
 * picture left, and the copy is handed back only once both have succeeded.
 */
#include "host/headless/start_inserts.h"

#include "host/fonts/font_files.h"
#include "host/message/picture_file.h"

namespace host {

io::Result<std::vector<std::string>> put_in_start_inserts(
    const Options& options, std::optional<message::Message>& start_message) {
    using Warnings = io::Result<std::vector<std::string>>;
    std::optional<message::Message> message = start_message;
    if (options.insert_path) {
        const io::Result<message::Message> inserted =
            insert_picture_file(*options.insert_path, message);
        if (!inserted) return Warnings::failure(inserted.error());
        message = *inserted;
    }
    std::vector<std::string> warnings;
    if (options.insert_text) {
        // A text insert needs options.font_file_path to be set too, as it is dereferenced here
        // without a test.
        const io::Result<InsertedText> inserted = insert_text_file(
            *options.font_file_path, *options.insert_text, options.font_rows, message);
        if (!inserted) return Warnings::failure(inserted.error());
        warnings = inserted->warnings;
        message = inserted->message;
    }
    start_message = message;
    return warnings;
}

}  // namespace host
