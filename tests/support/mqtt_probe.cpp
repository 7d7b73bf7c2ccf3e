/*
 * An MQTT client whose network work runs on libmosquitto's thread while the test calls it from its
 * own. The callbacks record the connection state, messages, subscription answers and acknowledged
 * ids under mutex_. The test's methods read these under the same lock and poll until what they
 * wait for has arrived. No method may hold the lock while it waits, or the callbacks could not get
 * in.
 */
#include "support/mqtt_probe.h"

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "support/process.h"

namespace testing_support {

namespace {
// With the process id it gives each probe its own client id, such as probe-4711-1 and
// probe-4711-2. A broker drops the older connection when a second client uses the same id.
std::atomic<int> probe_count{0};
}

MqttProbe::MqttProbe(int port, const std::string& username, const std::string& password)
    : MqttProbe(port, "probe-" + std::to_string(::getpid()) + "-" + std::to_string(++probe_count),
                true, username, password) {}

// With clean false the broker keeps the subscriptions and queued messages under client_id while
// the probe is away. The constructor used is private, which rules out make_unique.
std::unique_ptr<MqttProbe> MqttProbe::persistent(int port, const std::string& client_id) {
    return std::unique_ptr<MqttProbe>(new MqttProbe(port, client_id, false, "", ""));
}

MqttProbe::MqttProbe(int port, const std::string& id, bool clean, const std::string& username,
                     const std::string& password) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(id.c_str(), clean, this);
    // Runs on every connect, also after a lost connection. A clean session has lost its
    // subscriptions by then, so every filter recorded so far is sent again.
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
        auto* probe = static_cast<MqttProbe*>(self);
        std::lock_guard lock(probe->mutex_);
        probe->connected_ = rc == 0;
        if (rc == 0)
            for (const auto& filter : probe->filters_)
                mosquitto_subscribe(m, nullptr, filter.c_str(), 1);
    });
    mosquitto_disconnect_callback_set(mosq_, [](mosquitto*, void* self, int) {
        auto* probe = static_cast<MqttProbe*>(self);
        std::lock_guard lock(probe->mutex_);
        probe->connected_ = false;
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
        auto* probe = static_cast<MqttProbe*>(self);
        std::lock_guard lock(probe->mutex_);
        // The payload is copied by its length, as it may hold zero bytes and libmosquitto frees
        // the message after the callback.
        probe->messages_.push_back(
            {m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen),
             m->retain});
        // The listener runs with mutex_ held, so it must not call messages(), connected() or any
        // other method that takes the lock.
        if (probe->listener_) probe->listener_(probe->messages_.back());
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
        auto* probe = static_cast<MqttProbe*>(self);
        std::lock_guard lock(probe->mutex_);
        ++probe->subscribed_;
    });
    // Ids are kept in a list, so an acknowledgement that arrives before publish() starts to wait
    // is still found.
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
        auto* probe = static_cast<MqttProbe*>(self);
        std::lock_guard lock(probe->mutex_);
        probe->acknowledged_.push_back(mid);
    });
    if (!username.empty())
        mosquitto_username_pw_set(mosq_, username.c_str(),
                                  password.empty() ? nullptr : password.c_str());
    mosquitto_reconnect_delay_set(mosq_, 1, 2, false);
    if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS)
        mosquitto_loop_start(mosq_);
    // mosquitto_connect returns before the broker's answer, which arrives on the thread. After
    // five seconds without it the constructor returns all the same, and connected() is false.
    eventually([this] { return connected(); }, std::chrono::seconds(5));
}

// The thread must have ended before the handle is freed and the members go, since the callbacks
// use both.
MqttProbe::~MqttProbe() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
}

bool MqttProbe::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

bool MqttProbe::subscribe(const std::string& filter) {
    int before = 0;
    {
        std::lock_guard lock(mutex_);
        // The count is taken before the request goes out, so that even an immediate answer raises
        // it above this value.
        before = subscribed_;
        filters_.push_back(filter);
    }
    if (mosquitto_subscribe(mosq_, nullptr, filter.c_str(), 1) != MOSQ_ERR_SUCCESS) return false;
    return eventually(
        [&] {
            std::lock_guard lock(mutex_);
            return subscribed_ > before;
        },
        std::chrono::seconds(5));
}

void MqttProbe::set_listener(std::function<void(const ProbeMessage&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

bool MqttProbe::publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                        bool wait_for_ack) {
    int mid = 0;
    if (mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), qos, retain) != MOSQ_ERR_SUCCESS)
        return false;
    // QoS 0 has no acknowledgement, so success here means only that the library accepted the
    // message.
    if (qos == 0 || !wait_for_ack) return true;
    return eventually(
        [&] {
            std::lock_guard lock(mutex_);
            return std::find(acknowledged_.begin(), acknowledged_.end(), mid) !=
                   acknowledged_.end();
        },
        std::chrono::seconds(10));
}

std::vector<ProbeMessage> MqttProbe::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<ProbeMessage> MqttProbe::messages_on(const std::string& topic) const {
    std::vector<ProbeMessage> on;
    for (auto& message : messages())
        if (message.topic == topic) on.push_back(message);
    return on;
}

std::string MqttProbe::last(const std::string& topic) const {
    const auto on = messages_on(topic);
    return on.empty() ? "" : on.back().payload;
}

// Each poll hands the condition a fresh copy with the lock released, so the condition may call the
// probe itself.
bool MqttProbe::wait_for(const std::function<bool(const std::vector<ProbeMessage>&)>& condition,
                         std::chrono::milliseconds timeout) const {
    return eventually([&] { return condition(messages()); }, timeout);
}

}  // namespace testing_support
