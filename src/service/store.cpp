#include "service/store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace service {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr auto kCheckpointEvery = std::chrono::seconds(1);

const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS library(
  name TEXT PRIMARY KEY,
  message TEXT NOT NULL,
  updated TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS queue(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sender TEXT NOT NULL,
  key TEXT,
  request TEXT NOT NULL,
  state TEXT NOT NULL,
  outcome TEXT,
  accepted TEXT NOT NULL,
  started TEXT,
  ended TEXT,
  attempts INTEGER NOT NULL DEFAULT 0,
  UNIQUE(sender, key));
CREATE INDEX IF NOT EXISTS queue_state ON queue(state, id);
CREATE TABLE IF NOT EXISTS schedules(
  name TEXT PRIMARY KEY,
  calendar TEXT NOT NULL,
  play TEXT NOT NULL,
  catch_up INTEGER NOT NULL,
  last_run TEXT,
  missed TEXT);
)sql";

// One prepared statement, finalized at the end of its scope.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int at, const std::string& text) {
        if (sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
        return *this;
    }
    Statement& bind(int at, std::int64_t value) {
        if (sqlite3_bind_int64(stmt_, at, value) != SQLITE_OK) fail();
        return *this;
    }
    Statement& bind_null(int at) {
        if (sqlite3_bind_null(stmt_, at) != SQLITE_OK) fail();
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    std::string text(int column) const {
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    [[noreturn]] void fail() {
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A write transaction: committed by commit(), rolled back when left without.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) { run("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        run("COMMIT");
        done_ = true;
    }

  private:
    void run(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    bool done_ = false;
};

constexpr const char* kEntryColumns =
    "id, sender, key, request, state, outcome, accepted, started, ended, attempts";

QueueEntry read_entry(const Statement& s) {
    QueueEntry e;
    e.id = s.integer(0);
    e.sender = s.text(1);
    e.key = s.text(2);
    e.request = nlohmann::json::parse(s.text(3), nullptr, false);
    e.state = s.text(4);
    const std::string outcome = s.text(5);
    e.outcome = outcome.empty() ? nlohmann::json() : nlohmann::json::parse(outcome, nullptr, false);
    e.accepted = s.text(6);
    e.started = s.text(7);
    e.ended = s.text(8);
    e.attempts = static_cast<int>(s.integer(9));
    return e;
}

ScheduleItem read_schedule(const Statement& s) {
    ScheduleItem item;
    item.name = s.text(0);
    item.calendar = s.text(1);
    item.play = nlohmann::json::parse(s.text(2), nullptr, false);
    item.catch_up = s.integer(3) != 0;
    item.last_run = s.text(4);
    item.missed = s.text(5);
    return item;
}

}  // namespace

std::string utc_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return text;
}

Store::Store(const std::string& path) : path_(path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open the database '" + path + "': " + why);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        exec("PRAGMA journal_mode=WAL");
        // A commit is in the journal before the call returns, so a process killed at any
        // moment keeps it; the journal reaches the disk at its checkpoints, so a power cut
        // may take back the last moments' changes (each waited on a disk flush before:
        // 16 plays a second through a loaded machine's disk instead of hundreds).
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA wal_autocheckpoint=0");  // checkpoint_now_and_then() does it
        exec("PRAGMA foreign_keys=ON");
        exec(kSchema);
    } catch (const std::runtime_error& e) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot use the database '" + path + "': " + e.what());
    }
}

Store::~Store() {
    sqlite3_close(db_);
}

void Store::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw std::runtime_error("database: " + why);
    }
}

std::optional<LibraryItem> Store::library_item(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT name, message, updated FROM library WHERE name = ?");
    s.bind(1, name);
    if (!s.step()) return std::nullopt;
    return LibraryItem{s.text(0), s.text(1), s.text(2)};
}

std::vector<LibraryItem> Store::library() {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT name, message, updated FROM library ORDER BY name");
    std::vector<LibraryItem> items;
    while (s.step()) items.push_back({s.text(0), s.text(1), s.text(2)});
    return items;
}

bool Store::put_library_item(const std::string& name, const std::string& message) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    Statement exists(db_, "SELECT 1 FROM library WHERE name = ?");
    exists.bind(1, name);
    const bool was = exists.step();
    Statement s(
        db_,
        "INSERT INTO library(name, message, updated) VALUES(?, ?, ?) "
        "ON CONFLICT(name) DO UPDATE SET message = excluded.message, updated = excluded.updated");
    s.bind(1, name).bind(2, message).bind(3, utc_now());
    s.step();
    t.commit();
    return !was;
}

bool Store::delete_library_item(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM library WHERE name = ?");
    s.bind(1, name);
    s.step();
    return sqlite3_changes(db_) > 0;
}

Store::Accepted Store::enqueue(const std::string& sender, const std::string& key,
                               const nlohmann::json& request) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    if (!key.empty()) {
        Statement find(db_, "SELECT id FROM queue WHERE sender = ? AND key = ?");
        find.bind(1, sender).bind(2, key);
        if (find.step()) return {find.integer(0), true};
    }
    Statement s(db_,
                "INSERT INTO queue(sender, key, request, state, accepted) VALUES(?, ?, ?, ?, ?)");
    s.bind(1, sender);
    if (key.empty())
        s.bind_null(2);
    else
        s.bind(2, key);
    s.bind(3, request.dump()).bind(4, std::string(kQueued)).bind(5, utc_now());
    s.step();
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    t.commit();
    return {id, false};
}

std::optional<QueueEntry> Store::entry(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string("SELECT ") + kEntryColumns + " FROM queue WHERE id = ?").c_str());
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return read_entry(s);
}

std::vector<QueueEntry> Store::entries(int limit, bool active_only) {
    std::lock_guard lock(mutex_);
    const std::string where = active_only ? " WHERE state IN ('queued', 'playing')" : "";
    Statement s(db_, (std::string("SELECT * FROM (SELECT ") + kEntryColumns + " FROM queue" +
                      where + " ORDER BY id DESC LIMIT ?) ORDER BY id")
                         .c_str());
    s.bind(1, static_cast<std::int64_t>(limit));
    std::vector<QueueEntry> out;
    while (s.step()) out.push_back(read_entry(s));
    return out;
}

std::optional<QueueEntry> Store::start_next() {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    Statement s(db_, (std::string("SELECT ") + kEntryColumns +
                      " FROM queue WHERE state = 'queued' ORDER BY id LIMIT 1")
                         .c_str());
    if (!s.step()) return std::nullopt;
    QueueEntry e = read_entry(s);
    e.state = kPlaying;
    e.started = utc_now();
    ++e.attempts;
    Statement u(db_, "UPDATE queue SET state = ?, started = ?, attempts = ? WHERE id = ?");
    u.bind(1, e.state)
        .bind(2, e.started)
        .bind(3, static_cast<std::int64_t>(e.attempts))
        .bind(4, e.id);
    u.step();
    t.commit();
    return e;
}

void Store::finish(std::int64_t id, const std::string& state, const nlohmann::json& outcome) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE queue SET state = ?, outcome = ?, ended = ? WHERE id = ?");
    s.bind(1, state).bind(2, outcome.dump()).bind(3, utc_now()).bind(4, id);
    s.step();
}

void Store::requeue(std::int64_t id, const nlohmann::json& outcome) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE queue SET state = 'queued', outcome = ? WHERE id = ?");
    s.bind(1, outcome.dump()).bind(2, id);
    s.step();
}

bool Store::cancel(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(
        db_, "UPDATE queue SET state = 'cancelled', ended = ? WHERE id = ? AND state = 'queued'");
    s.bind(1, utc_now()).bind(2, id);
    s.step();
    return sqlite3_changes(db_) > 0;
}

std::int64_t Store::count(const std::string& state) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT count(*) FROM queue WHERE state = ?");
    s.bind(1, state);
    s.step();
    return s.integer(0);
}

std::vector<QueueEntry> Store::playing() {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string("SELECT ") + kEntryColumns +
                      " FROM queue WHERE state = 'playing' ORDER BY id")
                         .c_str());
    std::vector<QueueEntry> out;
    while (s.step()) out.push_back(read_entry(s));
    return out;
}

std::optional<ScheduleItem> Store::schedule(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(
        db_,
        "SELECT name, calendar, play, catch_up, last_run, missed FROM schedules WHERE name = ?");
    s.bind(1, name);
    if (!s.step()) return std::nullopt;
    return read_schedule(s);
}

std::vector<ScheduleItem> Store::schedules() {
    std::lock_guard lock(mutex_);
    Statement s(
        db_,
        "SELECT name, calendar, play, catch_up, last_run, missed FROM schedules ORDER BY name");
    std::vector<ScheduleItem> out;
    while (s.step()) out.push_back(read_schedule(s));
    return out;
}

bool Store::put_schedule(const ScheduleItem& item) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    Statement exists(db_, "SELECT 1 FROM schedules WHERE name = ?");
    exists.bind(1, item.name);
    const bool was = exists.step();
    Statement s(db_,
                "INSERT INTO schedules(name, calendar, play, catch_up, last_run, missed) "
                "VALUES(?, ?, ?, ?, ?, NULL) ON CONFLICT(name) DO UPDATE SET "
                "calendar = excluded.calendar, play = excluded.play, catch_up = excluded.catch_up");
    s.bind(1, item.name).bind(2, item.calendar).bind(3, item.play.dump());
    s.bind(4, static_cast<std::int64_t>(item.catch_up ? 1 : 0)).bind(5, item.last_run);
    s.step();
    t.commit();
    return !was;
}

bool Store::delete_schedule(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM schedules WHERE name = ?");
    s.bind(1, name);
    s.step();
    return sqlite3_changes(db_) > 0;
}

void Store::set_schedule_runs(const std::string& name, const std::string& last_run,
                              const std::string& missed) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE schedules SET last_run = ?, missed = ? WHERE name = ?");
    s.bind(1, last_run).bind(2, missed).bind(3, name);
    s.step();
}

}  // namespace service
