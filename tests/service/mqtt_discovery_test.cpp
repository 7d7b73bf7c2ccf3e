// Home Assistant's discovery payloads checked against the discovery format's documented fields:
// the topic's form, each component's documented keys and required keys, the device block, the
// availability list, and that every template reads a key the sign's state really has.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "service/mqtt/discovery.h"
#include "service/mqtt/sign_state.h"

namespace {

using nlohmann::json;
using service::mqtt::discovery_messages;
using service::mqtt::online_state_payload;
using service::mqtt::SignState;
using service::mqtt::SignTopics;

// The keys Home Assistant documents for every MQTT entity, and for each component.
const std::set<std::string> kDiscoveryEntityKeys = {"availability",
                                                    "availability_mode",
                                                    "availability_template",
                                                    "availability_topic",
                                                    "default_entity_id",
                                                    "device",
                                                    "enabled_by_default",
                                                    "encoding",
                                                    "entity_category",
                                                    "entity_picture",
                                                    "icon",
                                                    "json_attributes_template",
                                                    "json_attributes_topic",
                                                    "name",
                                                    "object_id",
                                                    "origin",
                                                    "payload_available",
                                                    "payload_not_available",
                                                    "platform",
                                                    "qos",
                                                    "unique_id"};
// The keys a component may have beyond the common entity keys, and those it must have. A required
// key is listed in both sets, since the allowed-key check never looks at `required`.
struct DiscoveryComponentKeys {
    std::set<std::string> documented;
    std::set<std::string> required;
};
// Looked up by the component name taken from the topic. The names are the same five that
// `topic_form` lets through, so a new component needs adding in both places, or `at` throws.
const std::map<std::string, DiscoveryComponentKeys> kDiscoveryComponents = {
    {"text",
     {{"command_template", "command_topic", "max", "min", "mode", "pattern", "retain",
       "state_topic", "value_template"},
      {"command_topic"}}},
    {"select",
     {{"command_template", "command_topic", "optimistic", "options", "retain", "state_topic",
       "value_template"},
      {"command_topic", "options"}}},
    {"button",
     {{"command_template", "command_topic", "device_class", "payload_press", "retain"},
      {"command_topic"}}},
    {"sensor",
     {{"device_class", "expire_after", "force_update", "last_reset_value_template", "options",
       "suggested_display_precision", "state_class", "state_topic", "unit_of_measurement",
       "value_template"},
      {"state_topic"}}},
    {"binary_sensor",
     {{"device_class", "expire_after", "force_update", "off_delay", "payload_off", "payload_on",
       "state_topic", "value_template"},
      {"state_topic"}}},
};
const std::set<std::string> kDiscoveryDeviceKeys = {
    "configuration_url", "connections",    "hw_version", "identifiers",
    "manufacturer",      "model",          "model_id",   "name",
    "serial_number",     "suggested_area", "sw_version", "via_device"};
const std::set<std::string> kDiscoveryAvailabilityKeys = {
    "payload_available", "payload_not_available", "topic", "value_template"};

// The keys of the state that a template reads as value_json.KEY.
std::set<std::string> state_keys_read(const std::string& template_text) {
    // A set, so a key the template reads twice is checked once.
    std::set<std::string> keys;
    // The match ends at the first character that is not a lower-case letter or underscore:
    // "value_json.blocks_sent | int" gives "blocks_sent", and a nested "value_json.a.b" gives the
    // top-level key "a".
    const std::regex read("value_json\\.([a-z_]+)");
    // The iterator refers to both the text and `read` without copying them, so `read` must be a
    // named object that outlives the loop.
    for (auto it = std::sregex_iterator(template_text.begin(), template_text.end(), read);
         it != std::sregex_iterator(); ++it)
        keys.insert((*it)[1]);
    return keys;
}

TEST(MqttDiscovery, EveryPayloadKeepsToTheDocumentedFields) {
    // The slashes in the prefix and the space in the name are there on purpose: copied unchanged
    // into a discovery topic, they would fail `topic_form`.
    const SignTopics topics{"shops/north/", "hall 2"};
    const auto messages = discovery_messages(topics, "homeassistant/", {"OPEN", "CLOSED"}, "1.2");
    std::map<std::string, json> by_component;
    std::set<std::string> unique_ids;
    // Matched against the whole topic: group 1 is the component, group 3 the last id before
    // "/config". The ids allow no slash or space.
    const std::regex topic_form(
        "homeassistant/(text|select|button|sensor|binary_sensor)/([A-Za-z0-9_-]+)/"
        "([A-Za-z0-9_-]+)/config");
    // Built from a default SignState, so a key that a template reads must be in the state even
    // when nothing has been set yet.
    const json state = json::parse(online_state_payload("hall 2", {"school"}, SignState{}, "OPEN"));
    const std::set<std::string> command_topics = {topics.play(), topics.select(),
                                                  topics.play_selected()};
    // Stays null until the first message fills it; the later ones are compared with that one.
    json device;
    for (const auto& message : messages) {
        SCOPED_TRACE(message.topic);
        std::smatch parts;
        // Fatal on a mismatch, because the groups are used straight after. `parts` points into
        // `message.topic`, which outlives it here.
        ASSERT_TRUE(std::regex_match(message.topic, parts, topic_form));
        const std::string component = parts[1];
        // With a library that is not empty, a null config, the form that removes an entity, must
        // not appear.
        ASSERT_TRUE(message.config.is_object());
        by_component[component + "/" + std::string(parts[3])] = message.config;
        const DiscoveryComponentKeys& keys = kDiscoveryComponents.at(component);
        for (const auto& [key, value] : message.config.items())
            EXPECT_TRUE(kDiscoveryEntityKeys.count(key) || keys.documented.count(key)) << key;
        for (const auto& key : keys.required) EXPECT_TRUE(message.config.contains(key)) << key;

        const json& config = message.config;
        // `second` is false when the id was already in the set, so a duplicate fails here. Home
        // Assistant refuses a second entity with the same unique id.
        EXPECT_TRUE(unique_ids.insert(config.at("unique_id").get<std::string>()).second);
        EXPECT_EQ(config.at("qos"), 1);
        for (const auto& [key, value] : config.at("device").items())
            EXPECT_TRUE(kDiscoveryDeviceKeys.count(key)) << key;
        ASSERT_TRUE(config.at("device").at("identifiers").is_array());
        // The whole block is compared, not just the identifiers, so a name or version that differs
        // between entities fails too.
        if (device.is_null()) device = config.at("device");
        EXPECT_EQ(config.at("device"), device) << "one device for every entity";
        if (config.contains("availability")) {
            ASSERT_TRUE(config["availability"].is_array());
            for (const auto& entry : config["availability"]) {
                EXPECT_EQ(entry.at("topic"), topics.state());
                for (const auto& [key, value] : entry.items())
                    EXPECT_TRUE(kDiscoveryAvailabilityKeys.count(key)) << key;
                // `at` throws if an entry has no template, so here the template is required,
                // though the format leaves it optional.
                for (const auto& key : state_keys_read(entry.at("value_template")))
                    EXPECT_TRUE(state.contains(key)) << key;
            }
        }
        if (config.contains("command_topic")) {
            EXPECT_TRUE(command_topics.count(config["command_topic"])) << config["command_topic"];
        }
        if (config.contains("state_topic")) {
            EXPECT_EQ(config["state_topic"], topics.state());
        }
        for (const char* key : {"value_template", "json_attributes_template"}) {
            // `config` is const, and operator[] on a const json needs the key to exist, so this
            // check has to come first.
            if (!config.contains(key)) continue;
            for (const auto& read : state_keys_read(config[key])) {
                EXPECT_TRUE(state.contains(read)) << read;
            }
        }
    }
    // Counts distinct component and id pairs: two messages sharing a pair would leave fewer
    // entries.
    ASSERT_EQ(by_component.size(), 6u);
    const json& text = by_component.at("text/message");
    // 255 is the longest state Home Assistant keeps for an entity.
    EXPECT_LE(text.at("max").get<int>(), 255);
    EXPECT_GE(text.at("min").get<int>(), 0);
    EXPECT_TRUE(text.at("mode") == "text" || text.at("mode") == "password");
    // Arrays compare in order, so the options must follow the library's order.
    EXPECT_EQ(by_component.at("select/library").at("options"), json({"OPEN", "CLOSED"}));
    EXPECT_EQ(by_component.at("sensor/blocks_sent").at("state_class"), "measurement");
    const json& online = by_component.at("binary_sensor/online");
    EXPECT_EQ(online.at("device_class"), "connectivity");
    EXPECT_FALSE(online.contains("availability")) << "offline shows as off, not unavailable";
    EXPECT_EQ(device.at("sw_version"), "1.2");
}

TEST(MqttDiscovery, TheTextEntitySendsAPlayWithAnIdAndTheTextAsItWasTyped) {
    const SignTopics topics{"quelm/", "hall"};
    const auto messages = discovery_messages(topics, "homeassistant/", {}, "1.2");
    const auto text = std::find_if(messages.begin(), messages.end(), [](const auto& m) {
        return m.topic.find("/text/") != std::string::npos;
    });
    ASSERT_NE(text, messages.end());
    EXPECT_EQ(text->config.at("command_topic"), "quelm/hall/play");
    // Rendered as Home Assistant does: the moment as a number, the value through tojson.
    std::string rendered = text->config.at("command_template");
    // Quotes and a backslash need escaping in JSON, and the braces resemble template marks without
    // being any.
    const std::string typed = "SALE \"50%\" {today}\\";
    rendered = std::regex_replace(rendered, std::regex("\\{\\{ now\\(\\)\\.timestamp\\(\\) \\}\\}"),
                                  "1767571200.123456");
    const auto value = rendered.find("{{ value | tojson }}");
    ASSERT_NE(value, std::string::npos);
    // 20 is the length of the placeholder. `dump` supplies the surrounding quotes, so the template
    // must have none around it.
    rendered.replace(value, 20, json(typed).dump());
    // Throws if the rendered text is not valid JSON, which also fails the test.
    const json play = json::parse(rendered);
    EXPECT_EQ(play.at("id"), "ha-1767571200.123456");
    EXPECT_EQ(play.at("runs").at(0).at("text"), typed);
}

TEST(MqttDiscovery, AnEmptyLibraryRemovesTheSelect) {
    const auto messages = discovery_messages({"quelm/", "hall"}, "ha/", {}, "1.2");
    const auto select = std::find_if(messages.begin(), messages.end(), [](const auto& m) {
        return m.topic == "ha/select/quelm_hall/library/config";
    });
    ASSERT_NE(select, messages.end());
    // The message is still in the list, with a null config instead of being left out, so that a
    // select announced earlier can be withdrawn.
    EXPECT_TRUE(select->config.is_null());
}

}  // namespace
