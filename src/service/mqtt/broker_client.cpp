/*
 * Keeps an MQTT connection going on a thread of its own and carries messages both ways at QoS 1.
 * publish() only queues a message and wakes the thread through a pipe; run() connects, and serve()
 * moves the queue into libmosquitto, with a copy kept in in_flight until the broker acknowledges
 * it. When a connection ends, what is unacknowledged returns to the queue and run() tries again
 * after a growing, random wait. Filters are added before start(), and stop() allows a limited time
 * for flushing before it joins the thread. The event handlers are called on that thread.
 */
#include "service/mqtt/broker_client.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace service::mqtt {

namespace {

// mosquitto_lib_init is not thread-safe, so clients made at the same time must share one call.
void initialise_library_once() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// MOSQ_ERR_ERRNO says only that the reason is in errno, so callers hand errno over along with the
// code.
std::string error_words(int rc, int saved_errno) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(saved_errno);
    return mosquitto_strerror(rc);
}

std::string seconds_words(std::chrono::milliseconds wait) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(wait.count()) / 1000.0);
    return text;
}

}  // namespace

// State shared between the callers' threads and the one in run(). The mutex guards outbox and
// in_flight; stopping and accepted are atomic; refusal, was_accepted and random are used by the
// run thread alone. settings, events and filters have no lock, so they must not change while it
// runs.
struct BrokerClient::Connection {
    struct Outgoing {
        std::string topic;
        std::string payload;
        bool retain = false;
    };

    BrokerSettings settings;
    BrokerEvents events;
    std::vector<std::string> filters;

    mutable std::mutex mutex;
    std::deque<Outgoing> outbox;        // not yet handed to libmosquitto
    std::map<int, Outgoing> in_flight;  // handed over, no acknowledgement yet
    std::atomic<bool> stopping{false};
    std::atomic<bool> accepted{false};
    // Written by stop() before it sets `stopping`, so a thread that sees the flag also sees this
    // deadline.
    std::chrono::steady_clock::time_point flush_until;
    std::string refusal;  // the broker's words when it refused the connect
    bool was_accepted = false;
    // Read end, then write end, of the pipe that interrupts poll(); -1 when it could not be made.
    int wake[2] = {-1, -1};
    std::thread thread;
    std::minstd_rand random{std::random_device{}()};

    void log(const std::string& line) const {
        if (events.log) events.log(line);
    }

    // The pipe does not block. If it is full the byte is dropped, which does no harm: the bytes
    // already in it wake the reader.
    void poke() const {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wake[1], &byte, 1);
    }

    // A handle set up for one connection attempt, or the words of what is wrong with the
    // settings.
    mosquitto* make_handle(std::string& fault) {
        // `false` asks the broker to keep the session under this client id, with its subscriptions
        // and undelivered QoS 1 messages, across reconnects. `this` comes back as `self` in the
        // callbacks.
        mosquitto* mosq = mosquitto_new(settings.client_id.c_str(), false, this);
        if (!mosq) {
            fault = "cannot make an MQTT client: " + std::string(std::strerror(errno));
            return nullptr;
        }
        mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // Small packets go at once: with Nagle's algorithm a state message written right after
        // an acknowledgement waits for the broker's delayed ACK, some 40 ms.
        mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
        // Packets are written by this loop's write step, not at once: libmosquitto acknowledges a
        // QoS 1 message before it hands it over, and so the acknowledgement leaves only once the
        // handler has returned, with the play in the database. A service killed in between has
        // the broker deliver it again.
        mosquitto_threaded_set(mosq, true);
        mosquitto_connect_callback_set(mosq, [](mosquitto* m, void* self, int rc) {
            static_cast<Connection*>(self)->on_connect(m, rc);
        });
        mosquitto_message_callback_set(
            mosq, [](mosquitto*, void* self, const mosquitto_message* message) {
                static_cast<Connection*>(self)->on_message(message);
            });
        // For QoS 1 this is called when the acknowledgement is read, so inside
        // mosquitto_loop_read, where serve() does not hold the mutex. Calling that function with
        // the mutex held would deadlock here.
        mosquitto_publish_callback_set(mosq, [](mosquitto*, void* self, int mid) {
            auto* connection = static_cast<Connection*>(self);
            std::lock_guard lock(connection->mutex);
            connection->in_flight.erase(mid);
        });
        int rc = MOSQ_ERR_SUCCESS;
        const BrokerUrl& url = settings.url;
        if (!url.username.empty())
            rc = mosquitto_username_pw_set(mosq, url.username.c_str(),
                                           url.password.empty() ? nullptr : url.password.c_str());
        // The will travels in the CONNECT packet, so it has to be set before mosquitto_connect.
        // The broker publishes it, retained, when the connection ends without a DISCONNECT.
        if (rc == MOSQ_ERR_SUCCESS && !settings.will_topic.empty())
            rc = mosquitto_will_set(mosq, settings.will_topic.c_str(),
                                    static_cast<int>(settings.will_payload.size()),
                                    settings.will_payload.data(), 1, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            fault = "cannot set up the MQTT client: " + error_words(rc, errno);
            mosquitto_destroy(mosq);
            return nullptr;
        }
        if (url.tls) {
            if (settings.ca_file.empty()) {
                rc = mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
                if (rc == MOSQ_ERR_SUCCESS)
                    rc = mosquitto_tls_set(mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr,
                                           nullptr);
            } else {
                rc = mosquitto_tls_set(mosq, settings.ca_file.c_str(), nullptr, nullptr, nullptr,
                                       nullptr);
            }
            // Two separate checks follow verify_tls: the first call governs the certificate chain,
            // the second the host name in the certificate.
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_opts_set(mosq, settings.verify_tls ? 1 : 0, nullptr, nullptr);
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(mosq, !settings.verify_tls);
            if (rc != MOSQ_ERR_SUCCESS) {
                fault = "cannot set up TLS" +
                        (settings.ca_file.empty() ? std::string()
                                                  : " with the CA file " + settings.ca_file) +
                        ": " + error_words(rc, errno);
                mosquitto_destroy(mosq);
                return nullptr;
            }
        }
        return mosq;
    }

    // Runs inside mosquitto_loop_read when the broker answers the CONNECT. A refusal is only noted
    // here; the read then fails and serve() returns these words. On success hand_over comes last,
    // so that what events.connected publishes goes out in the same step.
    void on_connect(mosquitto* mosq, int rc) {
        if (rc != 0) {
            refusal =
                std::string("the broker refused the connection: ") + mosquitto_connack_string(rc);
            return;
        }
        for (const auto& filter : filters) mosquitto_subscribe(mosq, nullptr, filter.c_str(), 1);
        accepted = true;
        was_accepted = true;
        log("mqtt: connected to " + settings.url.shown() + " as " + settings.client_id);
        if (events.connected) events.connected();
        hand_over(mosq);
    }

    // libmosquitto frees the message after the callback, so the payload is copied, by its length
    // because it may hold zero bytes. Reading, writing and keepalives wait until the handler
    // returns.
    void on_message(const mosquitto_message* message) {
        if (!events.message || !message->topic) return;
        const std::string payload(static_cast<const char*>(message->payload),
                                  static_cast<std::size_t>(message->payloadlen));
        events.message(message->topic, payload, message->retain);
    }

    // Hands what is queued to libmosquitto, keeping each until its acknowledgement.
    void hand_over(mosquitto* mosq) {
        std::lock_guard lock(mutex);
        while (!outbox.empty()) {
            Outgoing& next = outbox.front();
            int mid = 0;
            const int rc = mosquitto_publish(mosq, &mid, next.topic.c_str(),
                                             static_cast<int>(next.payload.size()),
                                             next.payload.data(), 1, next.retain);
            if (rc != MOSQ_ERR_SUCCESS) break;  // the connection is going; kept for the next
            // Moved only after a successful publish, so a failure leaves the message at the front
            // and the order intact. `next` refers to the front element, so pop_front must come
            // after the move.
            in_flight.emplace(mid, std::move(next));
            outbox.pop_front();
        }
    }

    bool anything_unsent() const {
        std::lock_guard lock(mutex);
        return !outbox.empty() || !in_flight.empty();
    }

    // Serves one accepted or pending connection until it ends; why it ended.
    std::string serve(mosquitto* mosq) {
        for (;;) {
            if (stopping) {
                // Flushing makes sense only on an accepted connection with something left and time
                // to spare. stop(0) sets a deadline that has already passed, so it ends here at
                // once.
                const bool flushing =
                    accepted && anything_unsent() && std::chrono::steady_clock::now() < flush_until;
                if (!flushing) {
                    // A DISCONNECT makes the broker drop the will instead of publishing it. The
                    // packet may still be queued after this call, so it is written out before the
                    // handle is destroyed.
                    mosquitto_disconnect(mosq);
                    mosquitto_loop_write(mosq, 1);
                    return "stopped";
                }
            }
            // Asked anew in each round, as libmosquitto closes the socket itself when the
            // connection fails.
            const int sock = mosquitto_socket(mosq);
            if (sock < 0) return "the connection closed";
            // POLLOUT is asked for only with data waiting; a socket is nearly always writable, and
            // poll would return at once in a busy loop.
            pollfd fds[2] = {
                {sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq) ? POLLOUT : 0)), 0},
                {wake[0], POLLIN, 0}};
            // The 500 ms limit has the flush deadline and the keepalive looked at on a quiet
            // connection too. After EINTR revents are still 0, and the round simply goes on.
            if (::poll(fds, 2, 500) < 0 && errno != EINTR)
                return "poll failed: " + std::string(std::strerror(errno));
            // Many pokes collapse into one round. Emptying the pipe before hand_over looks at the
            // queue means that a message queued later leaves a fresh byte for the next poll.
            if (fds[1].revents & POLLIN) {
                char drain[64];
                while (::read(wake[0], drain, sizeof drain) > 0) {
                }
            }
            int rc = MOSQ_ERR_SUCCESS;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(mosq, 1);
            if (rc == MOSQ_ERR_SUCCESS && accepted) hand_over(mosq);
            if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(mosq))
                rc = mosquitto_loop_write(mosq, 1);
            // Sends the keepalive pings and notices a broker that no longer answers them.
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq);
            if (rc != MOSQ_ERR_SUCCESS) {
                if (!refusal.empty()) return refusal;
                if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN)
                    return "the connection was lost";
                return error_words(rc, errno);
            }
        }
    }

    // Puts what was handed over and not acknowledged back in front of the queue.
    void take_back_in_flight() {
        std::lock_guard lock(mutex);
        // Walking backwards while pushing to the front keeps the order: ids 4, 5, 6 go in as 6, 5,
        // 4 and end up as 4, 5, 6 ahead of the newer messages. The broker may receive one of them
        // twice, as QoS 1 allows.
        for (auto it = in_flight.rbegin(); it != in_flight.rend(); ++it)
            outbox.push_front(std::move(it->second));
        // The next handle numbers its messages afresh, and emplace does not replace an existing
        // id, so a leftover entry would swallow a new message.
        in_flight.clear();
    }

    std::chrono::milliseconds jittered(std::chrono::milliseconds backoff) {
        // Between half the backoff and all of it, so that a fleet that lost the same broker does
        // not come back in one burst.
        std::uniform_int_distribution<long> spread(backoff.count() / 2, backoff.count());
        return std::chrono::milliseconds(spread(random));
    }

    void run() {
        std::chrono::milliseconds backoff = settings.backoff_first;
        while (!stopping) {
            std::string why;
            refusal.clear();
            was_accepted = false;
            if (mosquitto* mosq = make_handle(why)) {
                // Cleared so that an older error is not reported as the reason for this attempt.
                errno = 0;
                const int rc = mosquitto_connect(mosq, settings.url.host.c_str(), settings.url.port,
                                                 settings.keepalive_s);
                why = rc == MOSQ_ERR_SUCCESS ? serve(mosq)
                                             : "cannot connect: " + error_words(rc, errno);
                mosquitto_destroy(mosq);
            }
            accepted = false;
            take_back_in_flight();
            if (stopping) break;
            // Only an accepted connection resets the backoff. A broker that answers and refuses
            // still meets growing waits.
            if (was_accepted) backoff = settings.backoff_first;
            const auto wait = jittered(backoff);
            log("mqtt: " + settings.url.shown() + ": " + why + "; trying again in " +
                seconds_words(wait));
            if (events.disconnected) events.disconnected(why, wait);
            pollfd fd{wake[0], POLLIN, 0};
            const auto until = std::chrono::steady_clock::now() + wait;
            // publish() pokes the same pipe, so a wake-up may come early; the loop then waits out
            // the rest, and only stop() cuts it short. At least 1 ms goes to poll, since 0 would
            // spin and a negative value would wait without end.
            while (!stopping && std::chrono::steady_clock::now() < until) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now());
                ::poll(&fd, 1, static_cast<int>(std::max<long>(1, left.count())));
                char drain[64];
                while (::read(wake[0], drain, sizeof drain) > 0) {
                }
            }
            // With a first backoff of 1 s and a maximum of 5 s, the upper limits run 1, 2, 4, 5, 5
            // s.
            backoff = std::min(backoff * 2, settings.backoff_max);
        }
    }
};

BrokerClient::BrokerClient(BrokerSettings settings, BrokerEvents events)
    : connection_(std::make_unique<Connection>()) {
    initialise_library_once();
    connection_->settings = std::move(settings);
    connection_->events = std::move(events);
    // poll() skips negative descriptors, so without a pipe serve() still works and notices new
    // messages at its 500 ms timeout.
    if (::pipe2(connection_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        connection_->wake[0] = connection_->wake[1] = -1;
    }
}

// The thread is joined before the pipe is closed, because it polls and reads that pipe until it
// ends.
BrokerClient::~BrokerClient() {
    stop(std::chrono::milliseconds(0));
    for (const int fd : connection_->wake)
        if (fd >= 0) ::close(fd);
}

// Kept for every later connect, as on_connect subscribes to the whole list again each time. It
// must be called before start(), since the run thread reads the list without a lock.
void BrokerClient::subscribe(const std::string& filter) {
    connection_->filters.push_back(filter);
}

// A joinable thread means the client is already running, and a second call does nothing. After
// stop() the thread is no longer joinable, so the client can be started again with its queue kept.
void BrokerClient::start() {
    if (connection_->thread.joinable()) return;
    connection_->stopping = false;
    connection_->thread = std::thread([this] { connection_->run(); });
}

// Returns before anything is sent; while there is no connection the message waits in the outbox.
// It is queued before the poke, so the woken thread finds it.
void BrokerClient::publish(const std::string& topic, const std::string& payload, bool retain) {
    {
        std::lock_guard lock(connection_->mutex);
        connection_->outbox.push_back({topic, payload, retain});
    }
    connection_->poke();
}

// Blocks until the thread has ended, so it must not be called from an event handler, which would
// have the thread join itself. `flush` bounds the wait for acknowledgements on a live connection;
// during a reconnect wait nothing is flushed.
void BrokerClient::stop(std::chrono::milliseconds flush) {
    if (!connection_->thread.joinable()) return;
    connection_->flush_until = std::chrono::steady_clock::now() + flush;
    connection_->stopping = true;
    connection_->poke();
    connection_->thread.join();
}

bool BrokerClient::connected() const {
    return connection_->accepted;
}

// Counts both stages under one lock, so a message moving from the outbox to in_flight is neither
// missed nor counted twice.
std::size_t BrokerClient::unacknowledged() const {
    std::lock_guard lock(connection_->mutex);
    return connection_->outbox.size() + connection_->in_flight.size();
}

}  // namespace service::mqtt
