// A plain MQTT client for tests, through libmosquitto's own thread: it subscribes, keeps every
// message it receives, and publishes, so that a test watches the broker as a user's tool would.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

namespace testing_support {

struct ProbeMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class MqttProbe {
  public:
    // Connects (clean session) to 127.0.0.1:`port`; `connected()` says whether it did.
    explicit MqttProbe(int port, const std::string& username = "",
                       const std::string& password = "");
    // A probe with a persistent session under `client_id`, which subscribes again on every
    // connect: it misses nothing across a broker restart.
    static std::unique_ptr<MqttProbe> persistent(int port, const std::string& client_id);
    ~MqttProbe();
    MqttProbe(const MqttProbe&) = delete;
    MqttProbe& operator=(const MqttProbe&) = delete;

    bool connected() const;
    // Subscribes at QoS 1 and waits for the broker's answer.
    bool subscribe(const std::string& filter);
    // Publishes at `qos` and, for QoS 1, waits for the acknowledgement.
    bool publish(const std::string& topic, const std::string& payload, int qos = 1,
                 bool retain = false, bool wait_for_ack = true);
    // Called on the probe's thread with each message as it arrives (for timing it).
    void set_listener(std::function<void(const ProbeMessage&)> listener);
    std::vector<ProbeMessage> messages() const;
    std::vector<ProbeMessage> messages_on(const std::string& topic) const;
    // The last payload received on `topic`, "" when none.
    std::string last(const std::string& topic) const;
    bool wait_for(const std::function<bool(const std::vector<ProbeMessage>&)>& condition,
                  std::chrono::milliseconds timeout) const;

  private:
    MqttProbe(int port, const std::string& client_id, bool clean, const std::string& username,
              const std::string& password);
    struct mosquitto* mosq_ = nullptr;
    std::vector<std::string> filters_;
    std::function<void(const ProbeMessage&)> listener_;
    mutable std::mutex mutex_;
    std::vector<ProbeMessage> messages_;
    int subscribed_ = 0;
    std::vector<int> acknowledged_;
    bool connected_ = false;
};

}  // namespace testing_support
