/*
 * Turns calendar expressions into plays on the queue. A thread calls tick() about once a second;
 * for each schedule in the store it works out the runs since the last one handled, submits them
 * and writes back how far it got, so that this survives a restart. put() checks and stores a
 * schedule, and state() reads them back for display. The mutex guards only the stopping flag and
 * is not held during a tick.
 */
#include "service/scheduler.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "service/calendar.h"

namespace service {
namespace {

constexpr auto kTickEvery = std::chrono::seconds(1);
// A run this close behind the first tick after a start was due as the service started, not
// missed while it was down.
constexpr std::time_t kJustDueSeconds = 2;
// Runs one tick may queue for one schedule (the clock set far ahead): the last plays, the rest
// are said as missed.
constexpr int kMostRunsATick = 3;

}  // namespace

std::string iso_utc(std::time_t when) {
    std::tm tm{};
    gmtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// %n is reached only after the final Z, and consumed must then equal the whole length:
// "2027-03-28T01:00:00Z" gives 20 of 20. Without the Z it stays 0, and with text after it it falls
// short, so both are refused.
std::optional<std::time_t> from_iso_utc(const std::string& text) {
    std::tm tm{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &tm.tm_year, &tm.tm_mon,
                    &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed) != 6 ||
        consumed != static_cast<int>(text.size()))
        return std::nullopt;
    // tm counts years from 1900 and months from 0, so 2027-03 becomes 127 and 2. timegm reads the
    // fields as UTC, where mktime would take them as local time.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return timegm(&tm);
}

std::string iso_local(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &tm);
    std::string s = text;
    if (s.size() >= 5) s.insert(s.size() - 2, ":");
    return s;
}

// The first tick comes at once. The lock is released while a tick works, so that stop() can set
// the flag meanwhile; the wait checks the flag before it sleeps and so does not miss it. Must not
// be called while the thread runs, as a joinable std::thread cannot be assigned to.
void Scheduler::start() {
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            lock.unlock();
            tick(std::time(nullptr));
            lock.lock();
            wake_.wait_for(lock, kTickEvery, [this] { return stopping_; });
        }
    });
}

// Returns only after a tick under way has ended. A second call, such as the destructor's after an
// explicit stop, finds nothing left to join.
void Scheduler::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Scheduler::tick(std::time_t now) {
    const bool first = !started_ticking_;
    started_ticking_ = true;
    for (const ScheduleItem& item : store_.schedules()) {
        const auto calendar = parse_calendar(item.calendar);
        if (!calendar) continue;  // stored only when valid
        std::time_t last = from_iso_utc(item.last_run).value_or(now);
        std::string missed = item.missed;
        std::vector<std::time_t> due;
        // Walks from run to run: hourly, last handled 08:00 and now 10:30, it collects 09:00 and
        // 10:00, and 11:00 ends the loop.
        for (auto t = next_run(*calendar, last); t && *t <= now; t = next_run(*calendar, *t)) {
            due.push_back(*t);
            if (due.size() > 10000) break;  // a clock set years ahead
        }
        if (due.empty()) continue;
        std::vector<std::time_t> play;
        if (first) {
            // Due while the service was down: said, and played late only when asked for.
            std::vector<std::time_t> late;
            // At 10:00:01 with 09:00 and 10:00 due, 10:00 is one second old and is played, while
            // 09:00 is late and becomes the missed one. catch_up adds nothing then, as it only
            // fills an otherwise empty list.
            for (const std::time_t t : due) (now - t <= kJustDueSeconds ? play : late).push_back(t);
            if (!late.empty()) {
                missed = iso_utc(late.back());
                if (item.catch_up && play.empty()) play.push_back(late.back());
            }
        } else if (due.size() > static_cast<std::size_t>(kMostRunsATick)) {
            // missed holds a single time, the latest run not played: of five due, the fifth is
            // played and the fourth is named.
            missed = iso_utc(due[due.size() - 2]);
            play.push_back(due.back());
        } else {
            play = due;
        }
        // Submitted before the store is told: the other way round, an end between the two would
        // lose the run without a trace. The key, such as "noon@2027-03-28T11:00:00Z", is the same
        // whenever the same run is submitted.
        for (const std::time_t t : play)
            queue_.submit(item.play, "schedule:" + item.name, item.name + "@" + iso_utc(t));
        // The last run due and not the last one played, so that missed runs count as handled and
        // do not come up again at the next tick.
        store_.set_schedule_runs(item.name, iso_utc(due.back()), missed);
    }
}

nlohmann::json Scheduler::item_json(const ScheduleItem& item, std::time_t now) {
    nlohmann::json j = {{"name", item.name},
                        {"calendar", item.calendar},
                        {"play", item.play},
                        {"catch_up", item.catch_up}};
    const auto calendar = parse_calendar(item.calendar);
    // After the last run handled: a run due now and not yet queued is still the next.
    const std::time_t after = from_iso_utc(item.last_run).value_or(now);
    const auto next = calendar ? next_run(*calendar, after) : std::nullopt;
    // Fields without a value are null and not left out. next is given in local time, while
    // last_run and missed stay in UTC as stored.
    j["next"] = next ? nlohmann::json(iso_local(*next)) : nlohmann::json();
    j["last_run"] = item.last_run.empty() ? nlohmann::json() : nlohmann::json(item.last_run);
    j["missed"] = item.missed.empty() ? nlohmann::json() : nlohmann::json(item.missed);
    return j;
}

nlohmann::json Scheduler::state(std::time_t now) {
    nlohmann::json list = nlohmann::json::array();
    for (const ScheduleItem& item : store_.schedules()) list.push_back(item_json(item, now));
    return list;
}

std::variant<bool, FieldError> Scheduler::put(const std::string& name, const nlohmann::json& body,
                                              std::time_t now) {
    if (auto bad = check_name(name)) return FieldError{"name", *bad};
    if (!body.is_object()) return FieldError{"", "the body must be a JSON object"};
    ScheduleItem item;
    item.name = name;
    bool have_calendar = false, have_play = false;
    for (const auto& [field, value] : body.items()) {
        if (field == "calendar") {
            if (!value.is_string()) return FieldError{"calendar", "must be a string"};
            const auto calendar = parse_calendar(value.get<std::string>());
            if (!calendar) return FieldError{"calendar", calendar.error()};
            item.calendar = value.get<std::string>();
            have_calendar = true;
        } else if (field == "play") {
            // Parsed only to check it; the JSON itself is stored and submitted at each run. A
            // refusal of "runs[1].text" is passed on as "play.runs[1].text".
            auto parsed = parse_play_request(value);
            if (auto* bad = std::get_if<FieldError>(&parsed))
                return FieldError{bad->field.empty() ? "play" : "play." + bad->field, bad->reason};
            item.play = value;
            have_play = true;
        } else if (field == "catch_up") {
            if (!value.is_boolean()) return FieldError{"catch_up", "must be true or false"};
            item.catch_up = value.get<bool>();
        } else {
            return FieldError{field.substr(0, 40),
                              "is not a field of a schedule (calendar, play, catch_up)"};
        }
    }
    if (!have_calendar) return FieldError{"calendar", "is missing"};
    if (!have_play) return FieldError{"play", "is missing"};
    const auto old = store_.schedule(name);
    // A schedule stored again keeps its last run, so a run due but not yet queued is not skipped;
    // a new one counts from now, so earlier times are not due.
    item.last_run = old && !old->last_run.empty() ? old->last_run : iso_utc(now);
    return store_.put_schedule(item);
}

}  // namespace service
