// The message the editor holds, as a host sees it from outside: read out of the data area, and
// put back in by writing CHAR_BUF, the cursor and the font and having the editor redraw with its
// own routines, so that the screen is exactly what typing it would have shown. Message files on
// disk are read whole or refused, and written atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "io/output.h"
#include "io/result.h"
#include "message/message_file.h"
#include "pc/host_links.h"
#include "pc/pc.h"

namespace host {

// The message in the data area at `data_segment`.
message::Message read_message(const pc::Pc& pc, std::uint16_t data_segment);

// Puts `message` into the editor whose data area lies at `data_segment`. Call it while the
// editor waits for a key at the top of its command loop.
void load_message(pc::Pc& pc, std::uint16_t data_segment, const message::Message& message);

// Puts the picture `columns` (one character, message::picture_columns) into the editor: as the
// whole message, or at the cursor when `at_cursor`. Returns why it was refused (no room at the
// cursor), with the message left as it was; nullopt when it is in.
std::optional<std::string> load_picture(pc::Pc& pc, std::uint16_t data_segment,
                                        std::span<const std::uint8_t> columns, bool at_cursor);

// Reads the message file at `path`. A failure says why it cannot be read, or
// "PATH:LINE:COLUMN: what was expected".
io::Result<message::Message> read_message_file(const std::string& path);

// Writes `message` to `output` as a message file and commits it.
bool save_message_file(io::Output& output, const message::Message& message, std::string& error);

// A key source that puts a message into the editor when the editor first asks for a key (at the
// top of its command loop, after start-up), then hands every request to `keys`.
class StartMessageLoader : public pc::KeySource {
  public:
    StartMessageLoader(pc::KeySource& keys, std::uint16_t data_segment,
                       std::optional<message::Message> message)
        : keys_(keys), data_segment_(data_segment), message_(std::move(message)) {}

    pc::KeyDue next_key_due() const override { return keys_.next_key_due(); }
    void take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) override {
        load_once(pc);
        keys_.take_due_keys(pc, waiting, keys);
    }

  private:
    void load_once(pc::Pc& pc);

    pc::KeySource& keys_;
    std::uint16_t data_segment_;
    std::optional<message::Message> message_;
};

}  // namespace host
