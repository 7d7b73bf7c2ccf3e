/*
 * Builds the list of Home Assistant config messages that present one sign as a device; it sends
 * nothing itself. Two local helpers supply what the entities share: `entity` the common JSON
 * fields and `topic` the config topic. Each block below then adds the fields of its own entity and
 * appends the result. Commands go to the sign's own topics, and the values shown are picked by
 * templates out of the one state topic's JSON.
 */
#include "service/mqtt/discovery.h"

namespace service::mqtt {

using nlohmann::json;

std::vector<DiscoveryMessage> discovery_messages(const SignTopics& topics,
                                                 const std::string& discovery_prefix,
                                                 const std::vector<std::string>& library,
                                                 const std::string& version) {
    // This id goes into the device identifiers, each unique_id and each config topic. If its form
    // changes, Home Assistant sees a new device, and the retained configs under the old topics
    // stay behind on the broker.
    const std::string node = "quelm_" + discovery_id(topics.sign);
    const json device = {{"identifiers", json::array({node})},
                         {"name", "QUELM sign " + topics.sign},
                         {"manufacturer", "QUELM"},
                         {"model", "LED sign service"},
                         {"sw_version", version}};
    // The template yields "online" and "offline", Home Assistant's default availability payloads,
    // so no payload_available fields are needed.
    const json availability =
        json::array({{{"topic", topics.state()},
                      {"value_template", "{{ 'online' if value_json.online else 'offline' }}"}}});
    auto entity = [&](const std::string& object, const std::string& name) {
        return json{{"name", name},
                    {"unique_id", node + "_" + object},
                    {"device", device},
                    {"availability", availability},
                    {"qos", 1}};
    };
    // With the prefix "homeassistant/", component "text" and object "message" the topic is
    // homeassistant/text/NODE/message/config, NODE standing for `node`.
    auto topic = [&](const std::string& component, const std::string& object) {
        return discovery_prefix + component + "/" + node + "/" + object + "/config";
    };

    std::vector<DiscoveryMessage> messages;

    // The text is sent as a play of its own, its id made from the moment Home Assistant sends
    // it, so that a message delivered twice is played once.
    json text = entity("message", "Message");
    text["command_topic"] = topics.play();
    // Home Assistant renders this template for each message sent. tojson adds the quotes around
    // the text and escapes what is inside, so a quote or line break typed by the user cannot break
    // the JSON that take_play parses.
    text["command_template"] =
        "{\"id\": \"ha-{{ now().timestamp() }}\", \"runs\": [{\"font\": 1, \"text\": "
        "{{ value | tojson }}}]}";
    text["mode"] = "text";
    text["min"] = 0;
    text["max"] = 255;  // the most a text entity may hold
    text["icon"] = "mdi:message-text";
    messages.push_back({topic("text", "message"), text});

    // A null config is published as an empty retained payload. That clears an earlier select from
    // the broker, which leaving the message out would not do.
    if (library.empty()) {
        messages.push_back({topic("select", "library"), nullptr});
    } else {
        json select = entity("library", "Library entry");
        select["command_topic"] = topics.select();
        select["state_topic"] = topics.state();
        select["value_template"] = "{{ value_json.selected }}";
        // The options are a snapshot of the names, so the messages have to be built and published
        // again whenever the library changes.
        select["options"] = library;
        select["icon"] = "mdi:playlist-play";
        messages.push_back({topic("select", "library"), select});
    }

    json button = entity("play_selected", "Play selected entry");
    button["command_topic"] = topics.play_selected();
    button["payload_press"] = "PRESS";
    button["icon"] = "mdi:play";
    messages.push_back({topic("button", "play_selected"), button});

    json outcome = entity("last_outcome", "Last outcome");
    outcome["state_topic"] = topics.state();
    // Before the first play there may be no last outcome. The condition then shows 'none', and the
    // attributes template below falls back to {} because attributes must be a JSON object.
    outcome["value_template"] =
        "{{ value_json.last_outcome.result if value_json.last_outcome else 'none' }}";
    outcome["json_attributes_topic"] = topics.state();
    outcome["json_attributes_template"] = "{{ (value_json.last_outcome or {}) | tojson }}";
    messages.push_back({topic("sensor", "last_outcome"), outcome});

    json blocks = entity("blocks_sent", "Blocks sent");
    blocks["state_topic"] = topics.state();
    blocks["value_template"] = "{{ value_json.blocks_sent }}";
    blocks["state_class"] = "measurement";
    blocks["icon"] = "mdi:counter";
    messages.push_back({topic("sensor", "blocks_sent"), blocks});

    // Online reads the same state; it has no availability of its own, so that it shows "off"
    // when the last will has marked the sign offline.
    json online = entity("online", "Online");
    online.erase("availability");
    online["state_topic"] = topics.state();
    // The words rendered here must equal payload_on and payload_off below, or the sensor gets a
    // value it does not know.
    online["value_template"] = "{{ 'ON' if value_json.online else 'OFF' }}";
    online["payload_on"] = "ON";
    online["payload_off"] = "OFF";
    online["device_class"] = "connectivity";
    messages.push_back({topic("binary_sensor", "online"), online});
    return messages;
}

}  // namespace service::mqtt
