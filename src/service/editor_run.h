// One run of the editor on a fresh virtual PC, as the headless host runs it: a start message is
// put in at the first wait for a key, then the keys given are typed one at a time whenever the
// editor waits for one, and the run ends (the PC powers off) when the editor waits with none
// left. Everything the service makes or plays is made this way, by the editor itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "message/message_file.h"
#include "pc/host_links.h"
#include "pc/key_pair.h"

namespace service {

struct EditorRun {
    std::optional<message::Message> start;  // blank when nullopt
    std::vector<pc::KeyPair> keys;          // typed in order, one at each wait for a key
    pc::AudioSink* audio = nullptr;         // where the card's samples go
    pc::Pacer* pacer = nullptr;             // null: virtual time (instant)
    // Set from another thread to abort a transfer: Esc is typed once, as the user would.
    const std::atomic<bool>* abort = nullptr;
    // Told whenever the editor waits for a key (the run's own keys aside): a transfer is over.
    std::function<void(pc::Pc&)> on_wait;
};

struct EditorRunResult {
    message::Message message;  // what the editor holds at the end
    // For each bell the editor rang, how many of the keys had been typed by then.
    std::vector<std::size_t> bells_after_keys;
    bool abort_typed = false;
};

EditorRunResult run_editor(const EditorRun& run);

// The key pair of a function key F1..F12 and of Esc, as the keyboard gives them.
pc::KeyPair function_key(int number);
pc::KeyPair esc_key();

}  // namespace service
