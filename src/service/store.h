// The service's one SQLite database: the library (named messages as message-file text), the
// queue (each play with its sender's idempotency key, its request, state, outcome and times) and
// the schedules. WAL journal, each change one transaction: what a call returns from is in the
// journal, so a process killed at any moment loses nothing it had accepted.
// One connection writes and one reads, each used by one thread at a time (the calls lock), their
// statements prepared once; a third copies the journal into the database now and then.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace service {

// The states of a play in the queue.
inline constexpr const char* kQueued = "queued";
inline constexpr const char* kPlaying = "playing";
inline constexpr const char* kSent = "sent";                // all twelve blocks played
inline constexpr const char* kAborted = "aborted";          // Esc while it played
inline constexpr const char* kCancelled = "cancelled";      // taken off the queue before it played
inline constexpr const char* kFailed = "failed";            // could not be made or written
inline constexpr const char* kInterrupted = "interrupted";  // the service ended while it was heard

struct QueueEntry {
    std::int64_t id = 0;
    std::string sender;
    std::string key;  // "" when none
    nlohmann::json request;
    std::string state;
    nlohmann::json outcome;                // null until it has one
    std::string accepted, started, ended;  // ISO 8601 UTC; "" when not yet
    int attempts = 0;                      // times it started playing
};

struct LibraryItem {
    std::string name;
    std::string message;  // message-file text
    std::string updated;
};

struct ScheduleItem {
    std::string name;
    std::string calendar;   // as a systemd timer writes it
    nlohmann::json play;    // what it plays, as POST /play takes it
    bool catch_up = false;  // a run missed while the service was down is played late
    std::string last_run;   // the last time it was due and handled, ISO 8601 UTC
    std::string missed;     // the last run missed while down, "" when none
};

class Store {
  public:
    // Opens (and makes) the database at `path`; throws std::runtime_error naming the file.
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& path() const { return path_; }

    std::optional<LibraryItem> library_item(const std::string& name);
    std::vector<LibraryItem> library();
    // True when it was new.
    bool put_library_item(const std::string& name, const std::string& message);
    bool delete_library_item(const std::string& name);

    struct Accepted {
        std::int64_t id;
        bool duplicate;  // the sender gave this key before: the play accepted then
    };
    // Adds a play at the end of the queue, or finds the one the sender queued with `key`.
    Accepted enqueue(const std::string& sender, const std::string& key,
                     const nlohmann::json& request);
    std::optional<QueueEntry> entry(std::int64_t id);
    // The newest `limit` entries, oldest first; with `active_only`, only queued and playing ones.
    std::vector<QueueEntry> entries(int limit, bool active_only);
    // The first queued play, marked as playing (its attempts counted), in one transaction.
    std::optional<QueueEntry> start_next();
    void finish(std::int64_t id, const std::string& state, const nlohmann::json& outcome);
    // Puts a play that was playing back at its place in the queue (the output was lost).
    void requeue(std::int64_t id, const nlohmann::json& outcome);
    // Queued -> cancelled; false when it was not queued.
    bool cancel(std::int64_t id);
    std::int64_t count(const std::string& state);
    // The plays that were playing when the service last ended.
    std::vector<QueueEntry> playing();

    std::optional<ScheduleItem> schedule(const std::string& name);
    std::vector<ScheduleItem> schedules();
    bool put_schedule(const ScheduleItem& item);  // true when new; keeps last_run of the old one
    bool delete_schedule(const std::string& name);
    void set_schedule_runs(const std::string& name, const std::string& last_run,
                           const std::string& missed);

  private:
    void exec(const char* sql);
    // Copies the journal into the database now and then, on a connection of its own, so that no
    // change waits on it (it flushes the disk).
    void checkpoint_now_and_then();

    // A play to add, as enqueue() hands it to the thread that adds them.
    struct Enqueueing {
        std::string sender, key, request;
        std::promise<Accepted> done;
    };
    // Adds the plays handed to it one after the other, each in a transaction of its own: the
    // commits follow each other on one thread that stays awake, instead of a hundred callers
    // taking turns at a lock (which let some wait twenty times as long as others).
    void enqueue_in_turn();
    Accepted enqueue_now(const Enqueueing& job);
    void close();
    // The statement for `sql`, prepared once and kept (mutex_ is held).
    sqlite3_stmt* prepared(const std::string& sql);
    // BEGIN IMMEDIATE now; rolled back unless committed (mutex_ is held).
    class Transaction transaction();
    // The same on the connection that reads (read_mutex_ is held).
    sqlite3_stmt* read_prepared(const std::string& sql);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::unordered_map<std::string, sqlite3_stmt*> prepared_;
    // Reads go through a connection of their own, so that they never wait for a commit.
    sqlite3* read_db_ = nullptr;
    std::mutex read_mutex_;
    std::unordered_map<std::string, sqlite3_stmt*> read_prepared_;
    sqlite3* checkpoint_db_ = nullptr;
    std::thread checkpointer_;
    std::mutex checkpoint_mutex_;
    std::condition_variable checkpoint_wake_;
    bool closing_ = false;
    std::thread enqueuer_;
    std::mutex enqueue_mutex_;
    std::condition_variable enqueue_wake_;
    std::deque<Enqueueing*> enqueueing_;
    bool enqueuer_closing_ = false;
};

// Now as ISO 8601 UTC with milliseconds: 2027-01-04T22:10:05.123Z.
std::string utc_now();

}  // namespace service
