/*
 * Types a script's keys into the virtual PC, either as the clock passes their times or when the
 * program waits. Polling and waiting share one cursor over the keys, and each typed key also moves
 * the time mark cursor.
 */
#include "host/script_keys.h"

#include "pc/pc.h"

namespace host {

void ScriptKeySource::type_next(pc::Pc& pc) {
    const ScriptKey& key = script_.keys[next_++];
    pc.press_key({key.key.scan, key.key.chr});
    pass_time_marks();
}

void ScriptKeySource::pass_time_marks() {
    // A mark governs the keys from its first_key up to the next mark's. With marks at keys 0 and
    // 3, typing key 2 makes next_ 3 and brings the second mark into force.
    while (next_time_ < script_.times.size() && script_.times[next_time_].first_key <= next_)
        ++next_time_;
}

std::optional<double> ScriptKeySource::next_due_s() const {
    if (next_time_ == 0) return std::nullopt;  // no time mark before the next key
    return script_.times[next_time_ - 1].at_s;
}

void ScriptKeySource::poll_keys(pc::Pc& pc) {
    while (next_ < script_.keys.size() && next_due_s() && pc.clock().reached(*next_due_s()))
        type_next(pc);
}

bool ScriptKeySource::wait_for_key(pc::Pc& pc) {
    if (next_ >= script_.keys.size()) return false;
    const std::optional<double> due_s = next_due_s();
    if (!due_s) {
        type_next(pc);
        return true;
    }
    pc.clock().jump_to(*due_s);
    poll_keys(pc);
    if (!pc.keyboard().has_key()) type_next(pc);  // the clock already stood past the time
    return true;
}

std::optional<double> ScriptKeySource::next_key_time_s() const {
    if (next_ >= script_.keys.size()) return std::nullopt;
    return next_due_s();
}

}  // namespace host
