// One connection to an MQTT broker through libmosquitto, kept up for as long as the client
// runs: MQTT 3.1.1 with a persistent session (clean session off, so that the broker keeps the
// QoS 1 messages that come while the client is away), a last will, QoS 1 subscriptions sent
// again on every connect, and reconnects with a growing, jittered backoff. Everything about
// the connection happens on the client's own thread; publishing from any thread only queues.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "service/mqtt/broker_url.h"

namespace service::mqtt {

struct BrokerSettings {
    BrokerUrl url;  // with the user and password to log in with, if any
    std::string client_id;
    std::string ca_file;     // for mqtts://; empty: the system's certificates
    bool verify_tls = true;  // the broker's certificate and its host name
    std::string will_topic;  // the broker publishes this (retained) when the client vanishes
    std::string will_payload;
    int keepalive_s = 30;
    std::chrono::milliseconds backoff_first{100};
    std::chrono::milliseconds backoff_max{10'000};
};

// What the connection tells its owner, on the client's thread.
struct BrokerEvents {
    // A connect was accepted; the subscriptions are sent and queued messages follow.
    std::function<void()> connected;
    // The connection was refused or lost; `retry_in` is the wait before the next attempt.
    std::function<void(const std::string& why, std::chrono::milliseconds retry_in)> disconnected;
    std::function<void(const std::string& topic, const std::string& payload, bool retained)>
        message;
    // A line for the service's log (a password never appears in one).
    std::function<void(const std::string& line)> log;
};

class BrokerClient {
  public:
    BrokerClient(BrokerSettings settings, BrokerEvents events);
    ~BrokerClient();  // stops
    BrokerClient(const BrokerClient&) = delete;
    BrokerClient& operator=(const BrokerClient&) = delete;

    // A filter subscribed at QoS 1 on every connect; call before start().
    void subscribe(const std::string& filter);
    void start();
    // Publishes `payload` at QoS 1: queued until connected, and sent again on the next
    // connection if the broker had not acknowledged it when the last one ended.
    void publish(const std::string& topic, const std::string& payload, bool retain);
    // Sends what is queued (for up to `flush`), disconnects cleanly (no will) and ends the thread.
    void stop(std::chrono::milliseconds flush = std::chrono::milliseconds(2000));
    bool connected() const;
    // Messages published and not yet acknowledged by the broker.
    std::size_t unacknowledged() const;

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace service::mqtt
