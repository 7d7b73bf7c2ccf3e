/*
 * Checks requests to play, stores them and plays them one after another on a thread of its own. A
 * request comes in through submit(); run() later takes the oldest queued one from the store, and
 * play() makes its message afresh, hands it to the player and stores how it ended. mutex_ guards
 * what that thread shares with callers, and the thread sleeps on wake_ until there is work, a
 * retry is due or it has to stop. Listeners have a mutex of their own, and the events are told
 * with mutex_ released.
 */
#include "service/sign_queue.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>

#include "data_area.h"

namespace service {
namespace {

bool file_exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

nlohmann::json entry_event(const QueueEntry& e) {
    return {{"id", e.id}};
}

}  // namespace

SignQueue::SignQueue(Store& store, Player& player) : store_(store), player_(player) {}

SignQueue::~SignQueue() {
    stop();
}

void SignQueue::start() {
    // Has to come before the thread starts: recover() takes whatever the store lists as playing
    // for a leftover, which would include a play the thread had just begun.
    recover();
    thread_ = std::thread([this] { run(); });
}

void SignQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Set after stopping_, so that a play beginning at this moment is caught either way: play()
    // copies stopping_ into abort_ when it starts, and if it did so too early, this line still
    // aborts it.
    abort_ = true;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

LibraryLookup SignQueue::library_lookup() {
    // A name that is not in the library and an item whose text does not parse both give nullopt.
    // The function holds `this`, so it must not outlive the queue.
    return [this](const std::string& name) -> std::optional<message::Message> {
        const auto item = store_.library_item(name);
        if (!item) return std::nullopt;
        auto parsed = parse_message_text(item->message);
        if (auto* m = std::get_if<message::Message>(&parsed)) return *m;
        return std::nullopt;
    };
}

std::variant<MadeMessage, FieldError> SignQueue::make(const PlayRequest& request) {
    return make_message(request, library_lookup(), std::time(nullptr));
}

std::variant<SignQueue::Submitted, FieldError> SignQueue::submit(const nlohmann::json& body,
                                                                 const std::string& sender,
                                                                 const std::string& key) {
    auto parsed = parse_play_request(body);
    if (auto* bad = std::get_if<FieldError>(&parsed)) return *bad;
    PlayRequest& request = std::get<PlayRequest>(parsed);
    if (!key.empty() && key.size() > kLongestKey)
        return FieldError{"key", "must be a string of 1 to 200 characters"};
    const std::string used_key = !key.empty() ? key : request.key.value_or("");
    // Made now as well, so that what cannot be played is refused at once.
    auto made = make(request);
    if (auto* bad = std::get_if<FieldError>(&made)) return *bad;
    nlohmann::json stored = body;
    stored.erase("key");
    // Listeners hear "queued" before anything else of the play: the playing thread may take it
    // up as soon as it is stored, so its "started" waits until the submits that were storing
    // then have told theirs. Nothing is held across the transaction but the store itself, so
    // that submits wait on each other no longer than their commits take.
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        ticket = next_ticket_++;
        storing_.insert(ticket);
    }
    std::optional<Store::Accepted> accepted;
    try {
        accepted = store_.enqueue(sender, used_key, stored);
        if (!accepted->duplicate) emit("queued", {{"id", accepted->id}});
    } catch (...) {
        // The ticket has to go on failure too, or wait_for_earlier_submits() would wait for it
        // forever.
        stored_and_told(ticket, false);
        throw;
    }
    stored_and_told(ticket, !accepted->duplicate);
    return Submitted{accepted->id, accepted->duplicate, std::get<MadeMessage>(made).warnings};
}

void SignQueue::stored_and_told(std::uint64_t ticket, bool queued) {
    {
        std::lock_guard lock(mutex_);
        storing_.erase(ticket);
        // Remembered as a flag because the playing thread may be between finding the queue empty
        // and going to sleep; its wait then returns at once instead of missing the wake-up.
        if (queued) submitted_ = true;
    }
    wake_.notify_all();
}

void SignQueue::wait_for_earlier_submits() {
    std::unique_lock lock(mutex_);
    const std::uint64_t taken_at = next_ticket_;
    // The set is ordered, so its first ticket is the oldest. With next_ticket_ at 7 and tickets 5
    // and 6 still storing, this waits for both; a submit that takes 7 meanwhile does not hold it
    // up.
    wake_.wait(lock, [&] { return storing_.empty() || *storing_.begin() >= taken_at; });
}

SignQueue::Cancel SignQueue::cancel(std::int64_t id) {
    if (store_.cancel(id)) {
        emit("outcome", {{"id", id}, {"state", kCancelled}, {"outcome", nullptr}});
        return Cancel::kCancelled;
    }
    {
        std::lock_guard lock(mutex_);
        // play() sets playing_id_ and resets abort_ under this same mutex, so the abort reaches
        // the play with this id and does not carry over to the next.
        if (playing_id_ == id) {
            abort_ = true;
            return Cancel::kAborting;
        }
    }
    return store_.entry(id) ? Cancel::kOver : Cancel::kNotFound;
}

nlohmann::json SignQueue::status() {
    nlohmann::json j;
    {
        std::lock_guard lock(mutex_);
        // playing_id_ 0 stands for nothing playing; the store's ids start at 1.
        j["state"] = output_lost_ ? "output lost" : playing_id_ ? "playing" : "idle";
        j["playing"] = playing_id_ ? nlohmann::json(playing_id_) : nlohmann::json();
        if (playing_id_) j["block"] = block_;
        j["output_lost"] = output_lost_;
        if (output_lost_) j["output_error"] = output_error_;
    }
    j["queued"] = store_.count(kQueued);
    return j;
}

int SignQueue::subscribe(Listener listener) {
    std::lock_guard lock(listeners_mutex_);
    listeners_[next_token_] = std::move(listener);
    return next_token_++;
}

void SignQueue::unsubscribe(int token) {
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(token);
}

void SignQueue::emit(const std::string& type, nlohmann::json data) {
    const Event event{type, std::move(data)};
    // Held while the listeners run, on whichever thread emits: "queued" comes on the submitting
    // one. A listener must therefore not subscribe, unsubscribe or cause another event from inside
    // its call. Once unsubscribe() has returned, that listener is no longer running.
    std::lock_guard lock(listeners_mutex_);
    for (auto& [token, listener] : listeners_) listener(event);
}

void SignQueue::recover() {
    for (const QueueEntry& e : store_.playing()) {
        const std::string wav = player_.wav_path(e.id);
        nlohmann::json outcome = {{"recovered", true}};
        if (player_.has_sound_output()) {
            // Some of it may have been heard: it is not played again.
            outcome["error"] = "the service ended while it played";
            if (file_exists(wav)) outcome["wav"] = wav;
            store_.finish(e.id, kInterrupted, outcome);
        } else if (file_exists(wav)) {
            // Written whole (the file is put in place only at the end) before the outcome was
            // stored: it was played.
            outcome["sent"] = true;
            outcome["wav"] = wav;
            store_.finish(e.id, kSent, outcome);
        } else {
            store_.requeue(e.id, outcome);  // nothing of it came out: it plays again
        }
    }
}

void SignQueue::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) return;
            if (output_lost_) {
                // Try the output again now and then; the queue waits for it.
                lock.unlock();
                std::string error;
                const bool back = player_.sound_output_ready(error);
                lock.lock();
                if (!back) {
                    output_error_ = error;
                    // A submit's notify does not cut this pause short, since the condition looks
                    // at stopping_ alone.
                    wake_.wait_for(lock, std::chrono::milliseconds(kRetryOutputMs),
                                   [this] { return stopping_; });
                    continue;
                }
                output_lost_ = false;
                output_error_.clear();
                lock.unlock();
                emit("output", {{"lost", false}});
                continue;
            }
        }
        std::optional<QueueEntry> next = store_.start_next();
        if (!next) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || submitted_; });
            submitted_ = false;
            continue;
        }
        // A submit takes its ticket before it stores, so the one that stored this entry is either
        // done or among those waited for here.
        wait_for_earlier_submits();
        play(std::move(*next));
    }
}

void SignQueue::play(QueueEntry entry) {
    {
        std::lock_guard lock(mutex_);
        playing_id_ = entry.id;
        block_ = 0;
        // Clears an abort meant for an earlier play but keeps one that stop() asked for.
        abort_ = stopping_;
    }
    emit("started", entry_event(entry));
    auto finish = [&](const std::string& state, const nlohmann::json& outcome) {
        // Stored before the event goes out, so a listener that looks the play up finds its final
        // state.
        store_.finish(entry.id, state, outcome);
        {
            std::lock_guard lock(mutex_);
            playing_id_ = 0;
        }
        emit("outcome", {{"id", entry.id}, {"state", state}, {"outcome", outcome}});
    };
    auto parsed = parse_play_request(entry.request);
    if (auto* bad = std::get_if<FieldError>(&parsed)) {
        finish(kFailed, {{"error", bad->reason}, {"field", bad->field}});
        return;
    }
    // Made again at playing time: the clock and the library may have changed since submit()
    // checked it, so an accepted play can still fail here.
    auto made = make(std::get<PlayRequest>(parsed));
    if (auto* bad = std::get_if<FieldError>(&made)) {
        finish(kFailed, {{"error", bad->reason}, {"field", bad->field}});
        return;
    }
    const MadeMessage& message = std::get<MadeMessage>(made);
    PlayOutcome outcome = player_.play(entry.id, message.message, abort_, [&](int block) {
        {
            std::lock_guard lock(mutex_);
            block_ = block;
        }
        emit("block", {{"id", entry.id}, {"block", block}, {"blocks", kScreens}});
    });
    outcome.warnings = message.warnings;
    // An aborted play is not queued again even if the output went as well; it ends below.
    if (outcome.output_lost && !abort_) {
        store_.requeue(entry.id, to_json(outcome));
        {
            std::lock_guard lock(mutex_);
            playing_id_ = 0;
            output_lost_ = true;
            output_error_ = outcome.error.empty() ? "the sound output was lost" : outcome.error;
        }
        emit("output", {{"lost", true}, {"error", outcome.error}, {"id", entry.id}});
        return;
    }
    const char* state = outcome.sent ? kSent : !outcome.error.empty() ? kFailed : kAborted;
    finish(state, to_json(outcome));
}

}  // namespace service
