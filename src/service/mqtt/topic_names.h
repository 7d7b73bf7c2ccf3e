// The topics of one sign under a prefix, and the checks on the names they are made of. A sign,
// group or library name becomes one level of a topic, so it may hold no '/', no wildcard ('+',
// '#') and no control character; a prefix may hold '/' (it is several levels) but nothing else
// of those.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/result.h"

namespace service::mqtt {

// Why `name` cannot be one topic level, or nullopt when it can. `what` names it in the words
// ("the sign name", "group 'x'").
std::optional<std::string> topic_level_fault(const std::string& name, const std::string& what);

// `prefix` with a '/' at its end (none added to an empty one), or why it cannot be one.
io::Result<std::string> checked_prefix(const std::string& prefix, const std::string& option);

// `name` as a Home Assistant object or node id ([A-Za-z0-9_-]); a name that needed changing
// gets a short hash of itself, so that two names that differ only in other characters stay two.
std::string discovery_id(const std::string& name);

struct SignTopics {
    std::string prefix;  // ends with '/'
    std::string sign;

    std::string play() const { return prefix + sign + "/play"; }
    std::string group_play(const std::string& group) const { return prefix + group + "/play"; }
    std::string library_entry(const std::string& name) const { return library_prefix() + name; }
    std::string library_filter() const { return library_prefix() + "+"; }
    std::string library_prefix() const { return prefix + sign + "/library/"; }
    std::string state() const { return prefix + sign + "/state"; }
    std::string outcome() const { return prefix + sign + "/outcome"; }
    // Home Assistant's select and button write here: the entry chosen, and "play it".
    std::string select() const { return prefix + sign + "/select"; }
    std::string play_selected() const { return prefix + sign + "/play-selected"; }
};

}  // namespace service::mqtt
