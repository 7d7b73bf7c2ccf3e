/*
 * Walks a key script with one index over its keys and one over its time marks, moved on together.
 * Keys before the first mark go out singly, when the program waits; all later ones follow the
 * clock.
 */
#include "host/keys/script_keys.h"

#include "pc/pc.h"

namespace host {

void ScriptKeySource::take_next(std::vector<HostKey>& keys) {
    const ScriptKey& key = script_.keys[next_++];
    keys.push_back({key.key, key.command, {}});
    pass_time_marks();
}

void ScriptKeySource::pass_time_marks() {
    while (next_time_ < script_.times.size() && script_.times[next_time_].first_key <= next_)
        ++next_time_;
}

std::optional<pc::ClockTime> ScriptKeySource::next_due() const {
    if (next_time_ == 0) return std::nullopt;  // no time mark before the next key
    // The last mark passed governs: with marks at keys 2 and 5, keys 2 to 4 share the first mark's
    // time.
    return script_.times[next_time_ - 1].at;
}

pc::KeyDue ScriptKeySource::next_key_due() const {
    if (next_ >= script_.keys.size()) return {};
    const std::optional<pc::ClockTime> due = next_due();
    return {due, !due};
}

void ScriptKeySource::take_due_host_keys(pc::Pc& pc, bool waiting, std::vector<HostKey>& keys) {
    if (waiting && next_ < script_.keys.size() && !next_due()) {
        take_next(keys);
        return;
    }
    // Runs even when the program isn't waiting; keys under one mark fall due together, so one call
    // can hand over several.
    while (next_ < script_.keys.size() && next_due() && pc.clock().reached(*next_due()))
        take_next(keys);
}

}  // namespace host
