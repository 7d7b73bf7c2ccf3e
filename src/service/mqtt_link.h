// The sign service on an MQTT broker: plays that come over MQTT go into the service's queue under
// the sender's id (so that the store plays each id once, however often the broker delivers it),
// library entries into its store, and what the queue does comes back as the sign's retained
// state and one outcome per play.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "service/mqtt/sign_bridge.h"
#include "service/sign_queue.h"
#include "service/store.h"

namespace service {

class MqttLink : public mqtt::SignControls {
  public:
    // Fails (with words naming the option) when the options cannot make a connection.
    static io::Result<std::unique_ptr<MqttLink>> make(const mqtt::MqttOptions& options,
                                                      SignQueue& queue, Store& store,
                                                      const std::string& version);
    ~MqttLink() override;

    // Connects and keeps connected; the outcomes of the last plays are published again, as
    // the broker may not have had them when the service last ended.
    void start();
    // Marks the sign offline and disconnects.
    void stop();
    // Where the state's next schedule comes from: every schedule with its "next" run (as the
    // scheduler's state lists them); call before start().
    void set_schedules(std::function<nlohmann::json()> schedules) {
        schedules_ = std::move(schedules);
    }
    // The earliest of `schedules`' next runs as {"name", "next"}, null when none has one.
    static nlohmann::json next_schedule(const nlohmann::json& schedules);
    nlohmann::json status() const { return bridge_->status(); }

    mqtt::ControlAnswer submit_play(const nlohmann::json& play, const std::string& key) override;
    mqtt::ControlAnswer store_library_entry(const std::string& name,
                                            const std::string& payload) override;
    mqtt::ControlAnswer remove_library_entry(const std::string& name) override;
    std::vector<std::string> library_names() override;

    // The sender the queue records for plays that came over MQTT.
    static constexpr const char* kSender = "mqtt";

  private:
    MqttLink(SignQueue& queue, Store& store);
    void on_event(const Event& event);
    nlohmann::json outcome_message(std::int64_t id);

    SignQueue& queue_;
    Store& store_;
    std::unique_ptr<mqtt::SignBridge> bridge_;
    int listener_ = 0;
    std::mutex mutex_;
    mqtt::SignState state_;
    std::function<nlohmann::json()> schedules_;
};

}  // namespace service
