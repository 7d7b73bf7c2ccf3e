// Home Assistant's MQTT discovery for one sign: retained config messages under the discovery
// prefix that make the sign a device with a text entity (send a message), a select (the
// library), a button (play the selected entry) and sensors (last outcome, blocks sent, online).
// Every entity reads the sign's retained state topic; all but the online sensor are available
// only while the sign is online.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/mqtt/topic_names.h"

namespace service::mqtt {

struct DiscoveryMessage {
    std::string topic;
    nlohmann::json config;  // null: remove the entity (an empty retained payload)
};

// The config messages for `topics`' sign under `discovery_prefix` (which ends with '/').
// `library` is the select's options; with none the select is removed.
std::vector<DiscoveryMessage> discovery_messages(const SignTopics& topics,
                                                 const std::string& discovery_prefix,
                                                 const std::vector<std::string>& library,
                                                 const std::string& version);

}  // namespace service::mqtt
