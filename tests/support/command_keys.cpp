/*
 * Turns generated key pairs into host keys, marking three of them as undo, redo and paste. The
 * gate asks this object for keys and this object asks the generator, so keys pass the gate before
 * the PC gets them.
 */
#include "support/command_keys.h"

#include <array>

namespace testing_support {

std::string paste_text(std::uint8_t pick) {
    static const std::array<std::string, 8> kTexts = {
        "Open 9-5",
        std::string(400, 'W'),                 // more than fits: the paste stops where it must
        "Caf\xC3\xA9 \xC3\x85ngstr\xC3\xB6m",  // letters typed as their base letters
        "\xF0\x9F\x98\x80 smile",              // a character no font has, skipped
        "two\nlines\r\nhere",
        "",
        "!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~",
        "a",
    };
    return kTexts[pick % kTexts.size()];
}

CommandKeys::CommandKeys(GeneratedKeys& keys, std::uint16_t data_segment)
    : keys_(keys), data_segment_(data_segment) {
    restart();
}

void CommandKeys::restart() {
    // Only the gate is replaced: gate() keeps returning the same forwarding object, which looks up
    // gate_ at each call, so a PC linked to it needs no new link.
    gate_ = std::make_unique<host::HistoryKeys>(*this, data_segment_,
                                                static_cast<host::HistoryKeys::Host&>(*this));
}

void CommandKeys::take_due_host_keys(pc::Pc& pc, bool waiting, std::vector<host::HostKey>& keys) {
    std::vector<pc::KeyPair> pairs;
    keys_.take_due_keys(pc, waiting, pairs);
    for (const pc::KeyPair pair : pairs) {
        host::HostKey key{pair, host::HostCommand::kNone, {}};
        if (pair == kUndoPair) key.command = host::HostCommand::kUndo;
        if (pair == kRedoPair) key.command = host::HostCommand::kRedo;
        if (pair == kPastePair) {
            key.command = host::HostCommand::kPaste;
            // Copied, not moved, so a further Ctrl+V pastes the same text until paste_next changes
            // it.
            key.text = paste_;
        }
        keys.push_back(std::move(key));
    }
}

}  // namespace testing_support
