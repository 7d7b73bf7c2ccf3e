// The sign service on a broker: subscribes to the sign's and its groups' play topics and to its
// library topics, hands what comes to the service, and publishes the sign's retained state, one
// outcome per play and Home Assistant's discovery. Made from the service's MQTT options.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "io/result.h"
#include "service/mqtt/broker_client.h"
#include "service/mqtt/sign_controls.h"
#include "service/mqtt/sign_state.h"
#include "service/mqtt/topic_names.h"

namespace service::mqtt {

// The service's MQTT options as given.
struct MqttOptions {
    std::string url;               // --mqtt URL
    std::string credentials_file;  // --mqtt-credentials FILE (mode 0600)
    std::string ca_file;           // --mqtt-ca FILE
    bool verify_tls = true;        // off only by --mqtt-insecure
    std::string prefix = "quelm/";
    std::string discovery_prefix = "homeassistant/";
    bool discovery = true;
    std::string sign;  // the sign's name: one topic level, and the client id's base
    std::vector<std::string> groups;
    int keepalive_s = 30;  // --mqtt-keepalive: how often an idle connection is checked
};

struct BridgeSettings {
    BrokerSettings broker;
    SignTopics topics;
    std::vector<std::string> groups;
    std::string discovery_prefix;  // empty: no discovery
    std::string version;
    // Words for the log about the settings themselves (a password given in the URL).
    std::vector<std::string> warnings;
};

// Checks the options (the URL, the credentials file and its mode, the names as topic levels)
// and makes the bridge's settings; a failure names the option.
io::Result<BridgeSettings> bridge_settings(const MqttOptions& options, const std::string& version);

// The largest play or library payload taken from the broker, as for the HTTP API's bodies.
constexpr std::size_t kMaxPayloadBytes = 1024 * 1024;

class SignBridge {
  public:
    SignBridge(BridgeSettings settings, SignControls& controls,
               std::function<void(const std::string&)> log);
    ~SignBridge();
    SignBridge(const SignBridge&) = delete;
    SignBridge& operator=(const SignBridge&) = delete;

    void start();
    // Publishes the sign as offline (a clean stop sends no last will), sends what is queued
    // and disconnects.
    void stop();

    // From the service, whenever what it plays or has played changes.
    void publish_state(const SignState& state);
    // One per play: the service's outcome with the sender's id under "id".
    void publish_outcome(const nlohmann::json& outcome);

    // For the service's own status: the broker (its password hidden), whether connected, how
    // often the connection was lost and why last.
    nlohmann::json status() const;
    bool connected() const { return client_->connected(); }

  private:
    void on_connected();
    void on_disconnected(const std::string& why, std::chrono::milliseconds retry_in);
    void on_message(const std::string& topic, const std::string& payload, bool retained);
    void take_play(const std::string& payload, bool retained);
    void take_library(const std::string& name, const std::string& payload);
    void take_select(const std::string& payload);
    void play_selected();
    void refuse(const nlohmann::json& id, const std::string& field, const std::string& reason);
    void publish_state_now();
    void publish_discovery();

    BridgeSettings settings_;
    SignControls& controls_;
    std::function<void(const std::string&)> log_;
    std::set<std::string> play_topics_;
    std::unique_ptr<BrokerClient> client_;

    mutable std::mutex mutex_;
    SignState state_;
    std::string selected_;
    int disconnects_ = 0;
    std::string last_disconnect_;
    long long retry_in_ms_ = 0;
    unsigned long long presses_ = 0;
};

}  // namespace service::mqtt
