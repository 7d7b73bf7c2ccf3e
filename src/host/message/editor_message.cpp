#include "host/message/editor_message.h"

#include <algorithm>

#include "data_area.h"
#include "editor.h"
#include "io/input.h"
#include "io/words.h"
#include "message/picture.h"
#include "screen/view.h"
#include "shell/editor_shell.h"

namespace host {

namespace {

// A message file is under 3 KiB; comments may make it longer, but not this long.
constexpr std::size_t kMaxMessageFileBytes = 1u << 20;

}  // namespace

message::Message read_message(const pc::Pc& pc, std::uint16_t data_segment) {
    const DataArea& d = data_area_at(pc.memory(), data_segment);
    message::Message m;
    std::copy(std::begin(d.CHAR_BUF), std::end(d.CHAR_BUF), m.columns.begin());
    m.font = d.FONTBASE;
    m.cursor = d.NEW_CURSOR;
    return m;
}

void load_message(pc::Pc& pc, std::uint16_t data_segment, const message::Message& message) {
    Editor e{pc, data_area_at(pc.memory(), data_segment), data_segment};
    DataArea& d = e.d;
    std::copy(message.columns.begin(), message.columns.end(), std::begin(d.CHAR_BUF));
    // At the top of the command loop the shadow CHAR_OLD holds what the view shows, so a
    // compare-mode refresh from column 0 redraws every column the message changes, as after an
    // edit. Then the cursor moves from where it stands and the font's box goes to its key.
    d.TEMP_CURSOR = 0;
    d.THRESHOLD = kCompareMode;
    UPDATE_SCREEN(e);
    d.NEW_CURSOR = static_cast<std::uint16_t>(message.cursor);
    UPDATE_CURSOR(e);
    select_font(e, message.font);
}

std::optional<std::string> load_picture(pc::Pc& pc, std::uint16_t data_segment,
                                        std::span<const std::uint8_t> columns, bool at_cursor) {
    if (!at_cursor) {
        load_message(pc, data_segment, message::picture_message(columns));
        return std::nullopt;
    }
    const io::Result<message::Message> inserted =
        message::insert_picture(read_message(pc, data_segment), columns);
    if (!inserted) return inserted.error();
    load_message(pc, data_segment, *inserted);
    return std::nullopt;
}

io::Result<message::Message> read_message_file(const std::string& path) {
    const io::Result<std::string> text = io::read_regular_file(path, kMaxMessageFileBytes);
    if (!text) return io::Result<message::Message>::failure(text.error());
    auto parsed = message::parse_message(*text);
    if (const auto* bad = std::get_if<message::FormatError>(&parsed))
        return io::Result<message::Message>::failure(
            message::describe(*bad, io::escaped_text(path)));
    return std::get<message::Message>(parsed);
}

bool save_message_file(io::Output& output, const message::Message& message, std::string& error) {
    return output.write(message::format_message(message), error) && output.commit(error);
}

void StartMessageLoader::load_once(pc::Pc& pc) {
    if (!message_) return;
    const message::Message m = *message_;
    message_.reset();
    load_message(pc, data_segment_, m);
}

}  // namespace host
