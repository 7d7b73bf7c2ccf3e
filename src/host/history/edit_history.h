// Undo and redo of the message: a list of steps, each the message just before a change and just
// after it. A change is anything that alters the columns (a glyph typed, a character or column
// deleted or inserted, an erase, a load); cursor moves and font changes are no steps of their
// own but are put back with the change they came with. Glyphs typed one after another make one
// step per word: a space, or a pause longer than kWordPause, closes it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "message/message_file.h"

namespace host {

class EditHistory {
  public:
    // The most steps kept; the oldest go first.
    static constexpr std::size_t kMostSteps = 1000;
    static constexpr double kWordPause_s = 1.0;

    // What one key did to the message, seen from outside: `before` and `after` it, at `at_s`
    // seconds. `typed` says the key typed a glyph (a space when `space`).
    void record(const message::Message& before, const message::Message& after, bool typed,
                bool space, double at_s);
    // The next change starts a step of its own (after a paste, which is one step).
    void close_step() { open_ = false; }
    // Several keys to come make one step (a paste): the first change opens it, later ones
    // join it until end_group.
    void begin_group() { grouping_ = true, open_ = false; }
    void end_group() { grouping_ = false, open_ = false; }

    // The message to go back to, or nullopt at the start of the history.
    std::optional<message::Message> undo();
    // The message to go forward to again, or nullopt when nothing was undone.
    std::optional<message::Message> redo();

    std::size_t steps() const { return steps_.size(); }
    std::size_t done() const { return done_; }

  private:
    struct Step {
        message::Message before;
        message::Message after;
    };

    std::vector<Step> steps_;
    std::size_t done_ = 0;  // steps_[0, done_) are in the message
    bool open_ = false;     // the last step takes the next glyph typed
    bool grouping_ = false;
    double last_typed_s_ = 0;
};

}  // namespace host
