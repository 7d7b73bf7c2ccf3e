#include "host/script_keys.h"

#include "pc/pc.h"

namespace host {

void ScriptKeySource::type(pc::Pc& pc, const ScriptKey& key) {
    pc.press_key({key.key.scan, key.key.chr});
}

void ScriptKeySource::poll_keys(pc::Pc& pc) {
    while (next_ < script_.keys.size() && script_.keys[next_].at_s &&
           pc.clock().reached(*script_.keys[next_].at_s)) {
        type(pc, script_.keys[next_++]);
    }
}

bool ScriptKeySource::wait_for_key(pc::Pc& pc) {
    if (next_ >= script_.keys.size()) return false;
    const ScriptKey& key = script_.keys[next_];
    if (!key.at_s) {
        type(pc, key);
        ++next_;
        return true;
    }
    pc.clock().jump_to(*key.at_s);
    poll_keys(pc);
    if (!pc.keyboard().has_key()) {  // the clock already stood past the time
        type(pc, script_.keys[next_++]);
    }
    return true;
}

std::optional<double> ScriptKeySource::next_key_time_s() const {
    if (next_ >= script_.keys.size()) return std::nullopt;
    return script_.keys[next_].at_s;
}

}  // namespace host
