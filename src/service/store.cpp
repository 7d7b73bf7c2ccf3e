/*
 * Keeps the message library, the queue of plays and the schedules in one SQLite database, through
 * three connections. Writes go through db_ under mutex_, queries through read_db_ under
 * read_mutex_, and checkpoint_db_ serves a thread that copies the journal into the database file.
 * The methods bind and step cached prepared statements through Statement, which resets them at the
 * end of its scope, and turn rows into structs. enqueue() instead hands its job to a second
 * thread, which stores jobs in the order they came and answers through a future. Both threads have
 * to end before close() finalizes the statements and closes the connections.
 */
#include "service/store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace service {
namespace {

// How long a connection waits for a lock that another one holds before its call fails as busy.
constexpr int kBusyTimeoutMs = 5000;
constexpr auto kCheckpointEvery = std::chrono::seconds(1);

// Run at each opening, hence IF NOT EXISTS. AUTOINCREMENT does not give an id out twice, so
// ordering by id is the order of acceptance. UNIQUE(sender, key) treats NULL keys as different
// from one another, so a sender may queue any number of plays without a key.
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

// A statement of the store's cache, bound and stepped, and reset at the end of its scope.
class Statement {
  public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    // A statement left on a row would keep its read of the database open, and old bindings would
    // reach the next user of the cached statement. Callers declare the Statement after their lock,
    // so this runs while the mutex is still held.
    ~Statement() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the text at once, which lets callers bind temporaries
    // such as utc_now() or a dump(). Parameters count from 1, while the columns read below count
    // from 0.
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
    // NULL comes back as "", so callers cannot tell a missing value from an empty one. Taking the
    // length from SQLite keeps text with zero bytes whole.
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
    sqlite3_stmt* stmt_;
};

// read_entry() reads these by position: a change of order here needs the same change there.
constexpr const char* kEntryColumns =
    "id, sender, key, request, state, outcome, accepted, started, ended, attempts";

QueueEntry read_entry(const Statement& s) {
    QueueEntry e;
    e.id = s.integer(0);
    e.sender = s.text(1);
    e.key = s.text(2);
    // Parsing runs with exceptions off: text that is not JSON gives a discarded value instead of a
    // throw, so one bad row does not stop a whole listing.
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

// Expects the columns in the order that schedule() and schedules() select them.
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

// The statement for `sql` on `db` from `cache`, prepared there the first time.
sqlite3_stmt* prepared_on(sqlite3* db, std::unordered_map<std::string, sqlite3_stmt*>& cache,
                          const std::string& sql) {
    auto& stmt = cache[sql];
    if (!stmt && sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                    nullptr) != SQLITE_OK) {
        // Takes out the null entry that the lookup above has just added, so that a failed
        // statement leaves nothing in the cache.
        cache.erase(sql);
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
    }
    return stmt;
}

}  // namespace

// A write transaction: committed by commit(), rolled back when left without.
class Transaction {
  public:
    Transaction(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit, sqlite3_stmt* rollback)
        : db_(db), commit_(commit), rollback_(rollback) {
        // If this throws, the destructor does not run, so there is no rollback of a transaction
        // that did not begin.
        run(begin);
    }
    ~Transaction() {
        if (!done_) {
            sqlite3_step(rollback_);
            sqlite3_reset(rollback_);
        }
    }
    void commit() {
        run(commit_);
        // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back,
        // and the connection is free for the next BEGIN.
        done_ = true;
    }

  private:
    void run(sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* commit_;
    sqlite3_stmt* rollback_;
    bool done_ = false;
};

// UTC with fixed widths, so that comparing the texts compares the times. tm_year counts from 1900
// and tm_mon from 0: 124 and 2 with day 5, 07:08:09 and 45 ms give "2024-03-05T07:08:09.045Z".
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
    // NOMUTEX means SQLite does not guard a connection against use by two threads at once; the
    // store's own mutexes have to.
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the reason and has to be
        // closed; it is null when there was no memory for it.
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open the database '" + path + "': " + why);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        // With the write-ahead journal, readers on read_db_ go on seeing the last committed state
        // while db_ writes. The mode stays with the file, so the connections opened below have it
        // too.
        exec("PRAGMA journal_mode=WAL");
        // A commit is in the journal before the call returns, so a process killed at any
        // moment keeps it; the journal reaches the disk at its checkpoints, so a power cut
        // may take back the last moments' changes. A disk flush for every commit was measured:
        // POST /play with 100 clients 34 ms at the median instead of 6, 1,000 plays 2.0 s
        // instead of 0.9.
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA wal_autocheckpoint=0");  // checkpoint_now_and_then() does it
        exec("PRAGMA foreign_keys=ON");
        exec(kSchema);
        if (sqlite3_open_v2(path.c_str(), &checkpoint_db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw std::runtime_error(checkpoint_db_ ? sqlite3_errmsg(checkpoint_db_)
                                                    : "out of memory");
        sqlite3_busy_timeout(checkpoint_db_, kBusyTimeoutMs);
        if (sqlite3_open_v2(path.c_str(), &read_db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error(read_db_ ? sqlite3_errmsg(read_db_) : "out of memory");
        sqlite3_busy_timeout(read_db_, kBusyTimeoutMs);
    } catch (const std::runtime_error& e) {
        // A constructor that throws gets no destructor call, so whatever was opened so far is
        // released here. close() copes with connections that are still null.
        close();
        throw std::runtime_error("cannot use the database '" + path + "': " + e.what());
    }
    // Started last, once the connections they use are open. A throw with a thread already running
    // would destroy it unjoined and end the program.
    checkpointer_ = std::thread([this] { checkpoint_now_and_then(); });
    enqueuer_ = std::thread([this] { enqueue_in_turn(); });
}

Store::~Store() {
    {
        // The enqueuing thread goes first, since it still stores the jobs that were waiting and
        // needs db_ for that.
        std::lock_guard lock(enqueue_mutex_);
        enqueuer_closing_ = true;
    }
    enqueue_wake_.notify_all();
    if (enqueuer_.joinable()) enqueuer_.join();
    {
        std::lock_guard lock(checkpoint_mutex_);
        closing_ = true;
    }
    checkpoint_wake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    close();
}

void Store::close() {
    // Statements before connections: sqlite3_close() refuses a connection that still has
    // unfinalized statements.
    for (auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
    prepared_.clear();
    for (auto& [sql, stmt] : read_prepared_) sqlite3_finalize(stmt);
    read_prepared_.clear();
    sqlite3_close(read_db_);
    read_db_ = nullptr;
    sqlite3_close(checkpoint_db_);
    checkpoint_db_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
}

void Store::checkpoint_now_and_then() {
    std::unique_lock lock(checkpoint_mutex_);
    // Gives false after a second without closing_, which runs one checkpoint, and true as soon as
    // closing_ is set. What a checkpoint could not copy is left for a later round, so its result
    // is not looked at.
    while (!checkpoint_wake_.wait_for(lock, kCheckpointEvery, [this] { return closing_; })) {
        // Passive: it copies what no reader still needs and waits for no writer; the next
        // commit after a whole copy starts the journal again from its beginning.
        sqlite3_wal_checkpoint_v2(checkpoint_db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr);
    }
}

// Call with mutex_ held, which guards the cache as well as db_; read_prepared() needs read_mutex_
// in the same way.
sqlite3_stmt* Store::prepared(const std::string& sql) {
    return prepared_on(db_, prepared_, sql);
}

sqlite3_stmt* Store::read_prepared(const std::string& sql) {
    return prepared_on(read_db_, read_prepared_, sql);
}

Transaction Store::transaction() {
    // IMMEDIATE takes the write lock at the start, so what a method reads in the transaction still
    // holds when it writes. The object is built directly in the caller; a copy would roll back
    // when it was destroyed.
    return Transaction(db_, prepared("BEGIN IMMEDIATE"), prepared("COMMIT"), prepared("ROLLBACK"));
}

void Store::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : sqlite3_errmsg(db_);
        // SQLite allocated the message, so it is copied into `why` first and freed before the
        // throw.
        sqlite3_free(message);
        throw std::runtime_error("database: " + why);
    }
}

std::optional<LibraryItem> Store::library_item(const std::string& name) {
    std::lock_guard lock(read_mutex_);
    Statement s(read_db_,
                read_prepared("SELECT name, message, updated FROM library WHERE name = ?"));
    s.bind(1, name);
    if (!s.step()) return std::nullopt;
    return LibraryItem{s.text(0), s.text(1), s.text(2)};
}

std::vector<LibraryItem> Store::library() {
    std::lock_guard lock(read_mutex_);
    Statement s(read_db_,
                read_prepared("SELECT name, message, updated FROM library ORDER BY name"));
    std::vector<LibraryItem> items;
    while (s.step()) items.push_back({s.text(0), s.text(1), s.text(2)});
    return items;
}

bool Store::put_library_item(const std::string& name, const std::string& message) {
    std::lock_guard lock(mutex_);
    Transaction t = transaction();
    Statement exists(db_, prepared("SELECT 1 FROM library WHERE name = ?"));
    exists.bind(1, name);
    // Looked up before the upsert, which does not itself tell an insert from an update; the result
    // turns into "true when new".
    const bool was = exists.step();
    Statement s(db_, prepared("INSERT INTO library(name, message, updated) VALUES(?, ?, ?) "
                              "ON CONFLICT(name) DO UPDATE SET message = excluded.message, updated "
                              "= excluded.updated"));
    s.bind(1, name).bind(2, message).bind(3, utc_now());
    s.step();
    t.commit();
    return !was;
}

bool Store::delete_library_item(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(db_, prepared("DELETE FROM library WHERE name = ?"));
    s.bind(1, name);
    s.step();
    // Counts the rows of the last write on db_, so it has to be read before mutex_ is released.
    return sqlite3_changes(db_) > 0;
}

Store::Accepted Store::enqueue(const std::string& sender, const std::string& key,
                               const nlohmann::json& request) {
    // The job lives on this caller's stack and the queue holds a pointer to it, so the call must
    // not return before the future is answered. get() also rethrows here what went wrong on the
    // other thread.
    Enqueueing job{sender, key, request.dump(), {}};
    auto accepted = job.done.get_future();
    {
        std::lock_guard lock(enqueue_mutex_);
        // Once closing, the thread may already have ended, and a job added then would be waited
        // for without end.
        if (enqueuer_closing_) throw std::runtime_error("database: the store is closing");
        enqueueing_.push_back(&job);
    }
    enqueue_wake_.notify_one();
    return accepted.get();
}

void Store::enqueue_in_turn() {
    std::unique_lock lock(enqueue_mutex_);
    for (;;) {
        enqueue_wake_.wait(lock, [this] { return enqueuer_closing_ || !enqueueing_.empty(); });
        // Closing alone does not end the loop: jobs still in the list are taken first, so their
        // callers get an answer.
        if (enqueueing_.empty()) return;
        std::deque<Enqueueing*> jobs;
        // Takes the whole batch and lets go of the lock, so callers can add jobs while these
        // commit. They form the next batch.
        jobs.swap(enqueueing_);
        lock.unlock();
        for (Enqueueing* job : jobs) {
            try {
                job->done.set_value(enqueue_now(*job));
            } catch (...) {
                // A failure goes to the caller of that job alone; the rest of the batch is still
                // stored.
                job->done.set_exception(std::current_exception());
            }
        }
        lock.lock();
    }
}

Store::Accepted Store::enqueue_now(const Enqueueing& job) {
    std::lock_guard lock(mutex_);
    Transaction t = transaction();
    if (!job.key.empty()) {
        Statement find(db_, prepared("SELECT id FROM queue WHERE sender = ? AND key = ?"));
        find.bind(1, job.sender).bind(2, job.key);
        // Leaves without commit(), so the transaction rolls back, having written nothing. Lookup
        // and insert share one transaction, so the same key cannot slip in between them.
        if (find.step()) return {find.integer(0), true};
    }
    Statement s(db_, prepared("INSERT INTO queue(sender, key, request, state, accepted) "
                              "VALUES(?, ?, ?, ?, ?)"));
    s.bind(1, job.sender);
    // No key is stored as NULL, not "": two plays from "http" with "" would break UNIQUE(sender,
    // key) at the second.
    if (job.key.empty())
        s.bind_null(2);
    else
        s.bind(2, job.key);
    s.bind(3, job.request).bind(4, std::string(kQueued)).bind(5, utc_now());
    s.step();
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    t.commit();
    return {id, false};
}

std::optional<QueueEntry> Store::entry(std::int64_t id) {
    std::lock_guard lock(read_mutex_);
    Statement s(read_db_,
                read_prepared(
                    (std::string("SELECT ") + kEntryColumns + " FROM queue WHERE id = ?").c_str()));
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return read_entry(s);
}

std::vector<QueueEntry> Store::entries(int limit, bool active_only) {
    std::lock_guard lock(read_mutex_);
    // The inner query picks the newest `limit` rows and the outer one puts them back in ascending
    // order: of ids 1 to 5 with limit 2 it picks 5 and 4 and returns 4, 5.
    const std::string where = active_only ? " WHERE state IN ('queued', 'playing')" : "";
    Statement s(read_db_,
                read_prepared((std::string("SELECT * FROM (SELECT ") + kEntryColumns +
                               " FROM queue" + where + " ORDER BY id DESC LIMIT ?) ORDER BY id")
                                  .c_str()));
    s.bind(1, static_cast<std::int64_t>(limit));
    std::vector<QueueEntry> out;
    while (s.step()) out.push_back(read_entry(s));
    return out;
}

// Takes the lowest queued id and marks it playing in the same transaction, so a cancel() comes
// either before it or too late. A play that was requeued kept its id and so comes before those
// accepted after it.
std::optional<QueueEntry> Store::start_next() {
    std::lock_guard lock(mutex_);
    Transaction t = transaction();
    Statement s(db_, prepared((std::string("SELECT ") + kEntryColumns +
                               " FROM queue WHERE state = 'queued' ORDER BY id LIMIT 1")
                                  .c_str()));
    if (!s.step()) return std::nullopt;
    QueueEntry e = read_entry(s);
    // The copy is changed along with the row, so the caller gets the entry as it now stands, this
    // attempt counted.
    e.state = kPlaying;
    e.started = utc_now();
    ++e.attempts;
    Statement u(db_,
                prepared("UPDATE queue SET state = ?, started = ?, attempts = ? WHERE id = ?"));
    u.bind(1, e.state)
        .bind(2, e.started)
        .bind(3, static_cast<std::int64_t>(e.attempts))
        .bind(4, e.id);
    u.step();
    t.commit();
    return e;
}

// Does not look at the state the row had; an id that is not there changes nothing and raises no
// error.
void Store::finish(std::int64_t id, const std::string& state, const nlohmann::json& outcome) {
    std::lock_guard lock(mutex_);
    Statement s(db_, prepared("UPDATE queue SET state = ?, outcome = ?, ended = ? WHERE id = ?"));
    s.bind(1, state).bind(2, outcome.dump()).bind(3, utc_now()).bind(4, id);
    s.step();
}

// Keeps id, started and attempts, so the play goes back to its old place with its attempts still
// counted.
void Store::requeue(std::int64_t id, const nlohmann::json& outcome) {
    std::lock_guard lock(mutex_);
    Statement s(db_, prepared("UPDATE queue SET state = 'queued', outcome = ? WHERE id = ?"));
    s.bind(1, outcome.dump()).bind(2, id);
    s.step();
}

bool Store::cancel(std::int64_t id) {
    // The condition on the state makes this exact: a play that start_next() has taken no longer
    // matches, no row changes and the result is false.
    std::lock_guard lock(mutex_);
    Statement s(
        db_,
        prepared(
            "UPDATE queue SET state = 'cancelled', ended = ? WHERE id = ? AND state = 'queued'"));
    s.bind(1, utc_now()).bind(2, id);
    s.step();
    return sqlite3_changes(db_) > 0;
}

std::int64_t Store::count(const std::string& state) {
    std::lock_guard lock(read_mutex_);
    Statement s(read_db_, read_prepared("SELECT count(*) FROM queue WHERE state = ?"));
    s.bind(1, state);
    // count(*) yields one row even when nothing matches, so the result of step() needs no check.
    s.step();
    return s.integer(0);
}

std::vector<QueueEntry> Store::playing() {
    std::lock_guard lock(read_mutex_);
    Statement s(read_db_, read_prepared((std::string("SELECT ") + kEntryColumns +
                                         " FROM queue WHERE state = 'playing' ORDER BY id")
                                            .c_str()));
    std::vector<QueueEntry> out;
    while (s.step()) out.push_back(read_entry(s));
    return out;
}

std::optional<ScheduleItem> Store::schedule(const std::string& name) {
    std::lock_guard lock(read_mutex_);
    Statement s(read_db_,
                read_prepared("SELECT name, calendar, play, catch_up, last_run, missed FROM "
                              "schedules WHERE name = ?"));
    s.bind(1, name);
    if (!s.step()) return std::nullopt;
    return read_schedule(s);
}

std::vector<ScheduleItem> Store::schedules() {
    std::lock_guard lock(read_mutex_);
    Statement s(read_db_,
                read_prepared("SELECT name, calendar, play, catch_up, last_run, missed FROM "
                              "schedules ORDER BY name"));
    std::vector<ScheduleItem> out;
    while (s.step()) out.push_back(read_schedule(s));
    return out;
}

bool Store::put_schedule(const ScheduleItem& item) {
    std::lock_guard lock(mutex_);
    Transaction t = transaction();
    Statement exists(db_, prepared("SELECT 1 FROM schedules WHERE name = ?"));
    exists.bind(1, item.name);
    const bool was = exists.step();
    // For a name already there, last_run and missed stay as they are: item.last_run counts just
    // for a new schedule, and an edit of the calendar does not lose the record of runs.
    Statement s(db_, prepared("INSERT INTO schedules(name, calendar, play, catch_up, last_run, "
                              "missed) VALUES(?, ?, ?, ?, ?, NULL) ON CONFLICT(name) DO UPDATE "
                              "SET calendar = excluded.calendar, play = excluded.play, "
                              "catch_up = excluded.catch_up"));
    s.bind(1, item.name).bind(2, item.calendar).bind(3, item.play.dump());
    s.bind(4, static_cast<std::int64_t>(item.catch_up ? 1 : 0)).bind(5, item.last_run);
    s.step();
    t.commit();
    return !was;
}

bool Store::delete_schedule(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(db_, prepared("DELETE FROM schedules WHERE name = ?"));
    s.bind(1, name);
    s.step();
    return sqlite3_changes(db_) > 0;
}

// Writes both values together. An empty one is stored as "" where a new row has NULL in missed;
// read_schedule() gives "" for either. An unknown name changes nothing.
void Store::set_schedule_runs(const std::string& name, const std::string& last_run,
                              const std::string& missed) {
    std::lock_guard lock(mutex_);
    Statement s(db_, prepared("UPDATE schedules SET last_run = ?, missed = ? WHERE name = ?"));
    s.bind(1, last_run).bind(2, missed).bind(3, name);
    s.step();
}

}  // namespace service
