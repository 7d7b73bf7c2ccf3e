// The queue of plays and the one thread that plays them, in order, one at a time. Everything
// that asks the sign to play (the HTTP API, schedules, MQTT) submits here; what happens is kept
// in the store and told to listeners as events.
//
// A play is accepted only once it is checked and stored: submit() returns its id after the
// transaction is on disk. A sender's idempotency key names one play for good: the same key again
// returns the first play's id and queues nothing. When the sound output is lost the play stays
// at the head of the queue and is tried again until the output comes back; nothing is lost.
// A play that was playing when the service ended is not played again where any of it may have
// been heard; with only a WAV folder it is played again unless its file is in place.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "service/play_request.h"
#include "service/player.h"
#include "service/store.h"

namespace service {

// Something that happened: "queued" {id}, "started" {id}, "block" {id, block, blocks},
// "outcome" {id, state, outcome}, "output" {lost, error}.
struct Event {
    std::string type;
    nlohmann::json data;
};

class SignQueue {
  public:
    SignQueue(Store& store, Player& player);
    ~SignQueue();
    SignQueue(const SignQueue&) = delete;
    SignQueue& operator=(const SignQueue&) = delete;

    // Settles the plays the last run left playing, then starts playing.
    void start();
    // Ends the play under way (Esc) and stops; what is queued stays queued.
    void stop();

    struct Submitted {
        std::int64_t id = 0;
        bool duplicate = false;  // the key was given before: `id` is that play
        std::vector<std::string> warnings;
    };
    // Checks and queues `body` (the JSON of POST /play) from `sender` ("http", "mqtt",
    // "schedule:NAME"). `key` is the idempotency key; a "key" in the body is used when it is "".
    std::variant<Submitted, FieldError> submit(const nlohmann::json& body,
                                               const std::string& sender,
                                               const std::string& key = "");

    std::optional<QueueEntry> entry(std::int64_t id) { return store_.entry(id); }
    std::vector<QueueEntry> entries(int limit, bool active_only) {
        return store_.entries(limit, active_only);
    }

    enum class Cancel { kCancelled, kAborting, kNotFound, kOver };
    // Takes a queued play off the queue, or aborts the one playing with Esc.
    Cancel cancel(std::int64_t id);

    // The queue's part of the state: playing, block, queued count, the output's state.
    nlohmann::json status();

    using Listener = std::function<void(const Event&)>;
    // Listeners are called on the playing thread and must return quickly.
    int subscribe(Listener listener);
    void unsubscribe(int token);

    // The message a play makes, as it would be made now (for the API's checks and tests).
    std::variant<MadeMessage, FieldError> make(const PlayRequest& request);

    // How often a lost output is tried again.
    static constexpr int kRetryOutputMs = 1000;

  private:
    void run();
    void play(QueueEntry entry);
    void recover();
    void emit(const std::string& type, nlohmann::json data);
    // The submit holding `ticket` has stored its play (and told "queued" when `queued`).
    void stored_and_told(std::uint64_t ticket, bool queued);
    // Returns once every submit that was storing when it was called has told its "queued".
    void wait_for_earlier_submits();
    LibraryLookup library_lookup();

    Store& store_;
    Player& player_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool submitted_ = false;
    // The submits between taking a ticket and telling "queued", by ticket.
    std::set<std::uint64_t> storing_;
    std::uint64_t next_ticket_ = 0;
    std::atomic<bool> abort_{false};

    // Guarded by mutex_: the state the status shows.
    std::int64_t playing_id_ = 0;
    int block_ = 0;
    bool output_lost_ = false;
    std::string output_error_;

    std::mutex listeners_mutex_;
    std::map<int, Listener> listeners_;
    int next_token_ = 1;
};

}  // namespace service
