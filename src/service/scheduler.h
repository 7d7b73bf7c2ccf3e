// The schedules: each names a calendar expression in the form systemd timers use and what to
// play. In local time; a run is queued once (its idempotency key is the schedule's name and the
// run's time), so a run is neither lost nor doubled across a daylight-saving change or a restart.
// A run missed while the service was down is said in the state and not played late unless the
// schedule asks for it ("catch_up").
#pragma once

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <variant>

#include "service/play_request.h"
#include "service/sign_queue.h"
#include "service/store.h"

namespace service {

class Scheduler {
  public:
    Scheduler(Store& store, SignQueue& queue) : store_(store), queue_(queue) {}
    ~Scheduler() { stop(); }

    // Checks the schedules every second on a thread of its own, from the time it starts.
    void start();
    void stop();

    // Queues every run due after the last one handled and up to `now`; a schedule never run
    // before starts at `now`. At the first tick after a start, runs passed while the service
    // was down are missed (said in the state) or, with catch_up, the last of them is played.
    void tick(std::time_t now);

    // Every schedule with its next run and its missed one.
    nlohmann::json state(std::time_t now);
    nlohmann::json item_json(const ScheduleItem& item, std::time_t now);

    // Stores the schedule `name` from a JSON body {"calendar", "play", "catch_up"}; true when
    // it is new.
    std::variant<bool, FieldError> put(const std::string& name, const nlohmann::json& body,
                                       std::time_t now);

  private:
    Store& store_;
    SignQueue& queue_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool started_ticking_ = false;
};

// A time as ISO 8601 in UTC (2027-03-28T01:00:00Z) and back.
std::string iso_utc(std::time_t when);
std::optional<std::time_t> from_iso_utc(const std::string& text);
// A time as ISO 8601 in local time with its offset (2027-03-28T03:00:00+02:00).
std::string iso_local(std::time_t when);

}  // namespace service
