#include "host/script_keys.h"

#include "pc/pc.h"

namespace host {

pc::KeyDue ScriptKeySource::next_key_due() const {
    if (next_ >= script_.keys.size()) return {};
    const std::optional<pc::ClockTime>& at = script_.keys[next_].at;
    return {at, !at};
}

void ScriptKeySource::take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) {
    if (waiting && next_ < script_.keys.size() && !script_.keys[next_].at) {
        keys.push_back(script_.keys[next_++].key);
        return;
    }
    while (next_ < script_.keys.size() && script_.keys[next_].at &&
           pc.clock().reached(*script_.keys[next_].at))
        keys.push_back(script_.keys[next_++].key);
}

}  // namespace host
