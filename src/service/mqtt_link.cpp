/*
 * Ties the play queue and the store to an MQTT bridge, in both directions. Requests arrive through
 * the SignControls methods, which pass them to the queue or the store and turn the result into a
 * ControlAnswer. Queue events go the other way: on_event folds them into `state_` under `mutex_`
 * and publishes the state, plus a message for each outcome. The order of use is make(),
 * set_schedules(), start() and stop(), and the queue and the store must outlive the link because
 * it holds references to them.
 */
#include "service/mqtt_link.h"

#include <iostream>

#include "message/message_file.h"
#include "service/play_request.h"

namespace service {

namespace {

// How many of the last plays have their outcomes published again at start.
constexpr int kOutcomesRepublished = 50;

void log_line(const std::string& line) {
    std::cerr << "quelmd: " << line << std::endl;
}

}  // namespace

MqttLink::MqttLink(SignQueue& queue, Store& store) : queue_(queue), store_(store) {}

io::Result<std::unique_ptr<MqttLink>> MqttLink::make(const mqtt::MqttOptions& options,
                                                     SignQueue& queue, Store& store,
                                                     const std::string& version) {
    // The options are checked before a link exists, so a refusal leaves nothing to undo.
    auto settings = mqtt::bridge_settings(options, version);
    if (!settings) return io::Result<std::unique_ptr<MqttLink>>::failure(settings.error());
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<MqttLink> link(new MqttLink(queue, store));
    // The bridge is handed the link itself to call back into. The link lives on the heap, so its
    // address stays the same when the pointer is returned to the caller.
    link->bridge_ = std::make_unique<mqtt::SignBridge>(std::move(*settings), *link, log_line);
    return link;
}

// The queue's listener captures `this`, so it has to be unsubscribed before the members go.
// Calling stop() earlier as well is allowed: the listener is then not unsubscribed twice.
MqttLink::~MqttLink() {
    stop();
}

// Entries without a "next" string are passed over, and input that is not an array gives null. The
// comparison is strict, so of two schedules with the same run the one listed first wins.
nlohmann::json MqttLink::next_schedule(const nlohmann::json& schedules) {
    nlohmann::json earliest;
    if (!schedules.is_array()) return earliest;
    // The runs are local times with their offset: their text sorts as the times do, but for an
    // hour at most across a change to or from daylight-saving time.
    for (const auto& item : schedules)
        if (item.is_object() && item.value("next", nlohmann::json()).is_string() &&
            (earliest.is_null() ||
             item["next"].get<std::string>() < earliest["next"].get<std::string>()))
            earliest = {{"name", item.value("name", "")}, {"next", item["next"]}};
    return earliest;
}

// Subscribes before the first state is published, so that a play starting in between is not
// missed. From then on on_event may run on another thread, which is why the first state is filled
// in and published under the lock. The bridge is started last, after it has been given the state
// and the old outcomes.
void MqttLink::start() {
    listener_ = queue_.subscribe([this](const Event& event) { on_event(event); });
    {
        std::lock_guard lock(mutex_);
        if (schedules_) state_.next_schedule = next_schedule(schedules_());
        bridge_->publish_state(state_);
    }
    // Plays still queued or playing are skipped because they have no outcome yet; theirs is
    // published when its event comes.
    for (const auto& entry : store_.entries(kOutcomesRepublished, false))
        if (entry.state != kQueued && entry.state != kPlaying)
            bridge_->publish_outcome(outcome_message(entry.id));
    bridge_->start();
}

// Unsubscribes before stopping the bridge, so that queue events are no longer passed to a bridge
// that is shutting down. A `listener_` of 0 stands for no subscription.
void MqttLink::stop() {
    if (!bridge_) return;
    if (listener_) queue_.unsubscribe(listener_);
    listener_ = 0;
    bridge_->stop();
}

// Reads the play from the store instead of an event, so an outcome published again at start looks
// the same as a live one. "id" is the sender's own id, null for a play that came without one, and
// "queue_id" is the store's number. For an id the store does not know, just "queue_id" is sent.
nlohmann::json MqttLink::outcome_message(std::int64_t id) {
    const auto entry = store_.entry(id);
    if (!entry) return {{"queue_id", id}};
    return {{"id", entry->key.empty() ? nlohmann::json(nullptr) : nlohmann::json(entry->key)},
            {"queue_id", entry->id},
            {"sender", entry->sender},
            {"result", entry->state},
            {"outcome", entry->outcome},
            {"accepted", entry->accepted},
            {"ended", entry->ended}};
}

// Updates `state_` under the lock and publishes a copy after releasing it. Event types other than
// "started", "block" and "outcome" return early and publish nothing.
void MqttLink::on_event(const Event& event) {
    mqtt::SignState state;
    {
        std::lock_guard lock(mutex_);
        const std::int64_t id = event.data.value("id", std::int64_t{0});
        if (event.type == "started") {
            state_.playing_id = std::to_string(id);
            state_.block = 0;
            state_.blocks_sent = 0;
        } else if (event.type == "block") {
            state_.playing_id = std::to_string(id);
            state_.block = event.data.value("block", 0);
            state_.blocks = event.data.value("blocks", 12);
            // The block named is the one being sent now, so at block 3 two have gone out.
            state_.blocks_sent = state_.block - 1;
        } else if (event.type == "outcome") {
            // The message is read back from the store, so the play's result has to be recorded
            // there before this event is raised. It is kept because `last_outcome` below takes the
            // sender's id from it.
            const nlohmann::json message = outcome_message(id);
            bridge_->publish_outcome(message);
            state_.playing_id.clear();
            state_.block = 0;
            // The event must carry an "outcome" key, since operator[] on a const JSON object
            // cannot add one. Its value need not be an object; `blocks_sent` then keeps the count
            // from the last block event.
            const auto& outcome = event.data["outcome"];
            if (outcome.is_object()) {
                const bool sent = outcome.value("sent", false);
                // A play that ended in block 5 has sent 4. A missing block counts as 1 and gives
                // 0, and max() keeps a block of 0 from giving -1.
                state_.blocks_sent =
                    sent ? state_.blocks : std::max(0, outcome.value("block", 1) - 1);
            }
            state_.last_outcome = {{"id", message.value("id", nlohmann::json())},
                                   {"queue_id", id},
                                   {"result", event.data.value("state", "")}};
        } else {
            return;
        }
        // Block events skip this, as they come many times in a play. The callback runs with
        // `mutex_` held, so it must not raise a queue event on this thread: on_event would try to
        // lock the same mutex again.
        if (schedules_ && event.type != "block") state_.next_schedule = next_schedule(schedules_());
        state = state_;
    }
    bridge_->publish_state(state);
}

// A duplicate is answered as accepted, with the id the queue reports for it, so a sender whose
// message is delivered twice sees no error.
mqtt::ControlAnswer MqttLink::submit_play(const nlohmann::json& play, const std::string& key) {
    mqtt::ControlAnswer answer;
    const auto submitted = queue_.submit(play, kSender, key);
    if (const auto* refused = std::get_if<FieldError>(&submitted)) {
        // The sender's id is the queue's idempotency key.
        answer.field = refused->field == "key" ? "id" : refused->field;
        answer.reason = refused->reason;
        return answer;
    }
    const auto& queued = std::get<SignQueue::Submitted>(submitted);
    answer.accepted = true;
    answer.duplicate = queued.duplicate;
    answer.queue_id = std::to_string(queued.id);
    answer.warnings = queued.warnings;
    return answer;
}

// Takes either a message file or JSON and stores both as the text format_message writes, so the
// library holds one format whichever way an entry came. Nothing is stored until each check has
// passed.
mqtt::ControlAnswer MqttLink::store_library_entry(const std::string& name,
                                                  const std::string& payload) {
    mqtt::ControlAnswer answer;
    if (const auto bad = check_name(name)) {
        answer.field = "name";
        answer.reason = *bad;
        return answer;
    }
    auto refuse = [&](const std::string& field, const std::string& reason) {
        answer.field = field;
        answer.reason = reason;
        return answer;
    };
    std::string text;
    // With exceptions turned off, text that is not JSON gives a discarded value instead of
    // throwing. A payload that is valid JSON but no object, such as a bare number, is not tried as
    // a message file: parse_play_request refuses it.
    const auto body = nlohmann::json::parse(payload, nullptr, false);
    if (body.is_discarded()) {
        // Not JSON: a message file as it is.
        const auto parsed = parse_message_text(payload);
        if (const auto* bad = std::get_if<std::string>(&parsed)) return refuse("message", *bad);
        text = message::format_message(std::get<message::Message>(parsed));
    } else {
        // As PUT /library/NAME takes it: a message, runs or a picture.
        if (body.is_object() && (body.contains("name") || body.contains("key")))
            return refuse(body.contains("name") ? "name" : "key",
                          "a library message is a message, runs or a picture");
        // This parser also accepts "name" and "key", which make sense for a play but not for a
        // library entry, so they had to be refused before it.
        const auto parsed = parse_play_request(body);
        if (const auto* bad = std::get_if<FieldError>(&parsed))
            return refuse(bad->field, bad->reason);
        const auto made = queue_.make(std::get<PlayRequest>(parsed));
        if (const auto* bad = std::get_if<FieldError>(&made))
            return refuse(bad->field, bad->reason);
        text = message::format_message(std::get<MadeMessage>(made).message);
    }
    store_.put_library_item(name, text);
    answer.accepted = true;
    return answer;
}

mqtt::ControlAnswer MqttLink::remove_library_entry(const std::string& name) {
    mqtt::ControlAnswer answer;
    answer.accepted = true;  // gone already is gone
    store_.delete_library_item(name);
    return answer;
}

std::vector<std::string> MqttLink::library_names() {
    std::vector<std::string> names;
    for (const auto& item : store_.library()) names.push_back(item.name);
    return names;
}

}  // namespace service
