// The keys on their way from a host to the editor, with the host's own commands among them.
// Keys go to the editor one at a time, so that what each did to the message can be seen once
// the editor has taken it and asks for the next: that becomes the undo history. A command key
// (Ctrl+Z, Ctrl+V, ...) goes to the editor too, which drops it, and its command runs once the
// editor is back at the top of its command loop: undo and redo put a message back through the
// same seam that loads a message file, so the editor draws it with its own routines; a paste
// types its text as keys under the editor's own rules, as one step.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/history/edit_history.h"
#include "host/keys/host_key.h"
#include "message/message_file.h"
#include "pc/host_links.h"

namespace host {

class HistoryKeys : public pc::KeySource {
  public:
    // What the commands need of the host around them.
    class Host {
      public:
        virtual ~Host() = default;
        // A few words for the user (the window's title, the web page's note).
        virtual void note(const std::string& words) { (void)words; }
        // Ctrl+C: the message's text for the clipboard.
        virtual void copy(const std::string& text) { (void)text; }
        // Seconds on the clock that times pauses in typing; the PC's clock by default.
        virtual double now_s(const pc::Pc& pc);
    };

    HistoryKeys(HostKeySource& keys, std::uint16_t data_segment, Host& host)
        : keys_(keys), data_segment_(data_segment), host_(host) {}

    pc::KeyDue next_key_due() const override;
    void take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) override;

    const EditHistory& history() const { return history_; }

  private:
    struct Queued {
        HostKey key;
        bool pasted = false;  // one of the keys a paste types
    };

    // The editor took the key handed to it: what it did goes into the history, then the key's
    // command runs.
    void settle(pc::Pc& pc);
    // A change made by no key (a message loaded by the host) is a step of its own.
    void observe(pc::Pc& pc);
    void run_command(pc::Pc& pc, const HostKey& key);
    void undo_or_redo(pc::Pc& pc, bool undo);
    void start_paste(pc::Pc& pc, const std::string& text);
    // The paste is over: `not_typed` of its characters were refused or never typed.
    void end_paste(std::size_t not_typed);
    // Whether the editor is at the top of its command loop: not on the help page, not sending.
    bool at_command_loop(pc::Pc& pc) const;
    // Where a command is refused: " on the help page", " while the editor asks", ...
    std::string where_refused(pc::Pc& pc) const;
    void refuse(pc::Pc& pc, const std::string& why);

    HostKeySource& keys_;
    std::uint16_t data_segment_;
    Host& host_;
    EditHistory history_;
    std::deque<Queued> queue_;
    std::optional<Queued> handed_;          // with the editor, until it asks for the next key
    std::optional<message::Message> seen_;  // the message as last seen
    bool started_ = false;                  // a key went to the editor: changes are steps now
    bool handed_at_loop_ = false;           // the handed key reached the top of the command loop
    bool prompt_waiting_ = false;           // the editor waits for the answer to F9 or Home
    std::string paste_note_;                // what the paste's folding had to say
    std::size_t paste_cut_ = 0;             // characters of the paste too many to try
};

}  // namespace host
