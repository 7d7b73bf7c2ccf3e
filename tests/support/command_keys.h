// Generated keys with the hosts' own commands among them, for the long generated runs (the soak
// tool, the editor_keys fuzzer): Ctrl+Z, Ctrl+Y and Ctrl+V as the generator types them become
// undo, redo and a paste of one of a few kinds of text, and reach the editor through the key
// gate every host uses (host::HistoryKeys), as in the window and the web page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/history/history_keys.h"
#include "host/keys/host_key.h"
#include "support/generated_keys.h"

namespace testing_support {

// The pairs the generator types for the commands (the keyboard's Ctrl+Z, Ctrl+Y, Ctrl+V).
inline constexpr pc::KeyPair kUndoPair{0x2C, 0x1A}, kRedoPair{0x15, 0x19}, kPastePair{0x2F, 0x16};

// A text to paste, by `pick`: words, a text longer than the message, letters with marks, a
// character no font has, a line break, nothing.
std::string paste_text(std::uint8_t pick);

class CommandKeys : public host::HostKeySource, private host::HistoryKeys::Host {
  public:
    CommandKeys(GeneratedKeys& keys, std::uint16_t data_segment);

    // The source to give the PC: the gate, with `keys` behind it.
    pc::KeySource& gate() { return forward_; }
    // The text the next Ctrl+V pastes.
    void paste_next(std::string text) { paste_ = std::move(text); }
    // Starts again with no history, for a new run on the same PC.
    void restart();

    pc::KeyDue next_key_due() const override { return keys_.next_key_due(); }
    void take_due_host_keys(pc::Pc& pc, bool waiting, std::vector<host::HostKey>& keys) override;

  private:
    // Hands the PC's requests to the gate of the current run.
    class Forward : public pc::KeySource {
      public:
        explicit Forward(CommandKeys& owner) : owner_(owner) {}
        pc::KeyDue next_key_due() const override { return owner_.gate_->next_key_due(); }
        void take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) override {
            owner_.gate_->take_due_keys(pc, waiting, keys);
        }

      private:
        CommandKeys& owner_;
    };

    GeneratedKeys& keys_;
    Forward forward_{*this};
    std::uint16_t data_segment_;
    std::string paste_;
    std::unique_ptr<host::HistoryKeys> gate_;
};

}  // namespace testing_support
