// Keys as a host hands them on to the editor: the pair the keyboard BIOS stores, and what the
// host itself does once the editor has taken it. The host's own commands are Ctrl with a letter,
// which the editor reads and drops silently (it dispatches by scan code, and Ctrl+letter pairs
// match none of its keys), so the editor's own keys are never taken from it.
#pragma once

#include <string>
#include <vector>

#include "host/keys/keyboard_map.h"
#include "pc/host_links.h"

namespace host {

enum class HostCommand : std::uint8_t {
    kNone,
    kUndo,   // Ctrl+Z
    kRedo,   // Ctrl+Shift+Z, Ctrl+Y
    kPaste,  // Ctrl+V: types the key's text
    kCopy,   // Ctrl+C: the message's text to the clipboard
};

// The command of a key pressed with `mods`, kNone for every key the host leaves to the editor.
HostCommand host_command(Key key, Modifiers mods);

struct HostKey {
    pc::KeyPair key;
    HostCommand command = HostCommand::kNone;
    std::string text;  // for kPaste: what to type, UTF-8
};

// A key source whose keys may carry host commands. Its plain take_due_keys hands the pairs
// alone, for a PC that runs without the commands.
class HostKeySource : public pc::KeySource {
  public:
    virtual void take_due_host_keys(pc::Pc& pc, bool waiting, std::vector<HostKey>& keys) = 0;

    void take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) override {
        std::vector<HostKey> host_keys;
        take_due_host_keys(pc, waiting, host_keys);
        for (const HostKey& key : host_keys) keys.push_back(key.key);
    }
};

}  // namespace host
