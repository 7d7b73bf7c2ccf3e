#include "host/history/edit_history.h"

namespace host {

void EditHistory::record(const message::Message& before, const message::Message& after, bool typed,
                         bool space, double at_s) {
    if (before.columns == after.columns) {
        // A cursor move or a font change ends a word (a refused key changes nothing at all).
        if (before != after && !grouping_) open_ = false;
        return;
    }
    const bool joins = done_ > 0 && steps_[done_ - 1].after == before &&
                       (grouping_ ? open_ : open_ && typed && at_s - last_typed_s_ <= kWordPause_s);
    if (joins) {
        steps_[done_ - 1].after = after;
    } else {
        steps_.resize(done_);  // a change after an undo: what was undone cannot come back
        steps_.push_back({before, after});
        if (steps_.size() > kMostSteps) steps_.erase(steps_.begin());
        done_ = steps_.size();
    }
    open_ = grouping_ || (typed && !space);
    last_typed_s_ = at_s;
}

std::optional<message::Message> EditHistory::undo() {
    open_ = false;
    if (done_ == 0) return std::nullopt;
    return steps_[--done_].before;
}

std::optional<message::Message> EditHistory::redo() {
    open_ = false;
    if (done_ == steps_.size()) return std::nullopt;
    return steps_[done_++].after;
}

}  // namespace host
