/*
 * Connects the sign service to the broker: bridge_settings() turns the options into checked
 * settings, and SignBridge runs on them. Incoming messages arrive on the client's thread in
 * on_message(), which routes them by topic to a take_ method or play_selected(); these call the
 * service through SignControls. The answers go back out as outcomes, retained state and discovery
 * configs. The mutex guards the state, selection and disconnect details, which the service's
 * threads and the client's thread share. It is released before anything is published or handed to
 * the service.
 */
#include "service/mqtt/sign_bridge.h"

#include <algorithm>
#include <chrono>

#include "service/mqtt/broker_credentials.h"
#include "service/mqtt/discovery.h"

namespace service::mqtt {

using nlohmann::json;

namespace {

// How deep a play's JSON may nest: far more than a play needs, far less than would cost.
constexpr int kMaxJsonDepth = 32;

// Scans the raw text before json::parse builds anything from it. Brackets inside strings do not
// count: "[[" as a text value adds no depth, while 33 opening brackets in a row are refused at the
// last one.
bool nests_too_deep(const std::string& text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

}  // namespace

// Stops at the first fault, so the caller gets one message at a time. Nothing is connected here,
// but the credentials file is read.
io::Result<BridgeSettings> bridge_settings(const MqttOptions& options, const std::string& version) {
    using R = io::Result<BridgeSettings>;
    BridgeSettings settings;
    auto url = parse_broker_url(options.url);
    if (!url) return R::failure(url.error());
    if (const auto fault = topic_level_fault(options.sign, "the sign name"))
        return R::failure("--mqtt: " + *fault);
    for (const auto& group : options.groups)
        if (const auto fault = topic_level_fault(group, "the group name '" + group + "'"))
            return R::failure("--mqtt-group: " + *fault);
    auto prefix = checked_prefix(options.prefix, "--mqtt-prefix");
    if (!prefix) return R::failure(prefix.error());
    // With discovery off, settings.discovery_prefix stays empty, and publish_discovery() takes
    // that as the sign to do nothing. This is why an empty prefix given by the user is refused
    // instead of quietly turning discovery off.
    if (options.discovery) {
        auto discovery = checked_prefix(options.discovery_prefix, "--mqtt-discovery-prefix");
        if (!discovery) return R::failure(discovery.error());
        if (discovery->empty())
            return R::failure("--mqtt-discovery-prefix: is empty (use --no-mqtt-discovery)");
        settings.discovery_prefix = *discovery;
    }
    // Must come before the credentials file is read, as that overwrites url->password and the
    // warning would then concern the wrong password.
    if (!url->password.empty())
        settings.warnings.push_back(
            "mqtt: the broker URL holds a password, which every user of this machine can read "
            "in its process list; put it in a --mqtt-credentials file instead");
    if (!options.credentials_file.empty()) {
        auto credentials = read_broker_credentials(options.credentials_file);
        if (!credentials) return R::failure(credentials.error());
        // The file replaces both fields, even if the URL named another user. A file without a
        // password line also clears the URL's password.
        url->username = credentials->username;
        url->password = credentials->password;
    }
    if (!options.ca_file.empty() && !url->tls)
        return R::failure("--mqtt-ca: is for an mqtts:// broker, and the URL is mqtt://");
    if (!options.verify_tls && url->tls)
        settings.warnings.push_back(
            "mqtt: --mqtt-insecure: the broker's certificate is not checked");

    settings.topics = {*prefix, options.sign};
    settings.groups = options.groups;
    settings.version = version;
    BrokerSettings& broker = settings.broker;
    broker.url = *url;
    // The broker finds a persistent session by its client id, so the id is derived from the sign's
    // name and is the same on every run. Two signs with the same id would keep disconnecting each
    // other, since a broker drops the older connection when an id connects again.
    broker.client_id = "quelm-" + discovery_id(options.sign);
    broker.ca_file = options.ca_file;
    broker.keepalive_s = options.keepalive_s;
    broker.verify_tls = options.verify_tls;
    // The will goes to the same topic as the live state, so the retained "online" is replaced by
    // "offline" when the sign vanishes.
    broker.will_topic = settings.topics.state();
    broker.will_payload = offline_state_payload(options.sign);
    return settings;
}

// The callbacks capture `this`, so the object must stay where it is, and the deleted copy
// operations see to that. Filters are registered here because subscribe() has to come before the
// client's start().
SignBridge::SignBridge(BridgeSettings settings, SignControls& controls,
                       std::function<void(const std::string&)> log)
    : settings_(std::move(settings)), controls_(controls), log_(std::move(log)) {
    // A set, so a group named twice is subscribed once. on_message() looks topics up in the same
    // set to recognise a play.
    play_topics_.insert(settings_.topics.play());
    for (const auto& group : settings_.groups)
        play_topics_.insert(settings_.topics.group_play(group));
    BrokerEvents events;
    events.connected = [this] { on_connected(); };
    events.disconnected = [this](const std::string& why, std::chrono::milliseconds retry_in) {
        on_disconnected(why, retry_in);
    };
    events.message = [this](const std::string& topic, const std::string& payload, bool retained) {
        on_message(topic, payload, retained);
    };
    events.log = log_;
    client_ = std::make_unique<BrokerClient>(settings_.broker, std::move(events));
    for (const auto& topic : play_topics_) client_->subscribe(topic);
    client_->subscribe(settings_.topics.library_filter());
    client_->subscribe(settings_.topics.select());
    client_->subscribe(settings_.topics.play_selected());
}

// The client's thread has to end before the members go. mutex_ and the state are declared after
// client_ and so are destroyed before it, while a callback could still be using them.
SignBridge::~SignBridge() {
    stop();
}

void SignBridge::start() {
    for (const auto& warning : settings_.warnings) log_(warning);
    client_->start();
}

void SignBridge::stop() {
    if (!client_) return;
    // publish() only queues, so it must come before the client's stop(), which sends the queue for
    // up to two seconds by default and then disconnects.
    client_->publish(settings_.topics.state(), offline_state_payload(settings_.topics.sign), true);
    client_->stop();
}

// The inner block releases the lock before publish_state_now(), which takes the same mutex;
// std::mutex is not recursive, so holding it would deadlock.
void SignBridge::publish_state(const SignState& state) {
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    publish_state_now();
}

void SignBridge::publish_outcome(const json& outcome) {
    client_->publish(settings_.topics.outcome(), outcome.dump(), false);
}

json SignBridge::status() const {
    std::lock_guard lock(mutex_);
    json status = {{"broker", settings_.broker.url.shown()},
                   {"client_id", settings_.broker.client_id},
                   {"connected", client_->connected()},
                   {"disconnects", disconnects_}};
    if (!last_disconnect_.empty()) status["last_disconnect"] = last_disconnect_;
    // The wait is reported only while disconnected and after at least one disconnect; otherwise it
    // would be the initial 0 or a left-over from an earlier loss.
    if (!client_->connected() && disconnects_ > 0) status["retry_in_ms"] = retry_in_ms_;
    return status;
}

// The payload is put together under the lock, so its state, selection and disconnect details
// belong to one moment. Publishing follows once the lock is released.
void SignBridge::publish_state_now() {
    std::string payload;
    {
        std::lock_guard lock(mutex_);
        json connection = {{"disconnects", disconnects_}};
        if (!last_disconnect_.empty()) connection["last_disconnect"] = last_disconnect_;
        payload = online_state_payload(settings_.topics.sign, settings_.groups, state_, selected_,
                                       connection);
    }
    client_->publish(settings_.topics.state(), payload, true);
}

void SignBridge::publish_discovery() {
    if (settings_.discovery_prefix.empty()) return;
    for (const auto& message : discovery_messages(settings_.topics, settings_.discovery_prefix,
                                                  controls_.library_names(), settings_.version))
        client_->publish(message.topic, message.config.is_null() ? "" : message.config.dump(),
                         true);
}

// Runs on every connect, not just the first. The broker may have published the will in the
// meantime, and the fresh retained state replaces that "offline".
void SignBridge::on_connected() {
    publish_state_now();
    publish_discovery();
}

// Stores the details without publishing, as there is no connection. They reach the broker with the
// state that on_connected() sends after the next connect.
void SignBridge::on_disconnected(const std::string& why, std::chrono::milliseconds retry_in) {
    std::lock_guard lock(mutex_);
    ++disconnects_;
    last_disconnect_ = why;
    retry_in_ms_ = retry_in.count();
}

// Play topics match exactly and a library topic matches by prefix, with the rest as the entry's
// name. A topic that fits no branch is ignored. A retained press is dropped, because the broker
// would deliver it again with each new subscription and start a play nobody asked for.
void SignBridge::on_message(const std::string& topic, const std::string& payload, bool retained) {
    const SignTopics& topics = settings_.topics;
    if (play_topics_.count(topic)) {
        take_play(payload, retained);
    } else if (topic.rfind(topics.library_prefix(), 0) == 0) {
        take_library(topic.substr(topics.library_prefix().size()), payload);
    } else if (topic == topics.select()) {
        take_select(payload);
    } else if (topic == topics.play_selected()) {
        if (!retained) play_selected();
    }
}

// Reports a refusal both in the log and as an outcome. `id` is null when the payload was too
// broken to read one, so the sender may have to match it by the reason.
void SignBridge::refuse(const json& id, const std::string& field, const std::string& reason) {
    log_("mqtt: play refused: " + field + ": " + reason);
    publish_outcome({{"id", id}, {"result", "refused"}, {"field", field}, {"reason", reason}});
}

// The checks run from cheap to costly: size, then nesting, then parsing. Every refusal returns
// before the service sees the play.
void SignBridge::take_play(const std::string& payload, bool retained) {
    if (payload.size() > kMaxPayloadBytes) return refuse(nullptr, "(payload)", "larger than 1 MiB");
    if (nests_too_deep(payload)) return refuse(nullptr, "(payload)", "nests deeper than 32 levels");
    // With exceptions turned off, bad JSON comes back as a discarded value instead of being thrown
    // through the client's callback.
    json play = json::parse(payload, nullptr, false);
    if (play.is_discarded()) return refuse(nullptr, "(payload)", "not valid JSON");
    if (!play.is_object()) return refuse(nullptr, "(payload)", "not a JSON object");
    const auto id = play.find("id");
    // The order matters: end() must be ruled out before the iterator is read. An id of the wrong
    // type is sent back as it came, so {"id": 7} gets an outcome with the id 7.
    if (id == play.end() || !id->is_string() || id->get<std::string>().empty())
        return refuse(id == play.end() ? json(nullptr) : *id, "id",
                      "a play over MQTT needs the sender's id, a non-empty string");
    // Copied, because erasing "id" below invalidates the iterator. The service gets the id as a
    // separate argument.
    const std::string key = id->get<std::string>();
    // A retained play would be played again by every sign that joins the group later.
    if (retained) return refuse(key, "(retain)", "a play must not be published retained");
    play.erase("id");
    const ControlAnswer answer = controls_.submit_play(play, key);
    if (!answer.accepted) return refuse(key, answer.field, answer.reason);
    // QoS 1 may deliver a message more than once, so a repeated id counts as accepted and is only
    // logged.
    if (answer.duplicate) log_("mqtt: play " + key + " came again; it is queued once");
}

void SignBridge::take_library(const std::string& name, const std::string& payload) {
    if (const auto fault = topic_level_fault(name, "the library name")) {
        log_("mqtt: library entry refused: " + *fault);
        return;
    }
    if (payload.size() > kMaxPayloadBytes) {
        log_("mqtt: library entry '" + name + "' refused: larger than 1 MiB");
        return;
    }
    // An empty payload removes the entry, in line with MQTT, where an empty retained message
    // clears a topic.
    const ControlAnswer answer = payload.empty() ? controls_.remove_library_entry(name)
                                                 : controls_.store_library_entry(name, payload);
    if (!answer.accepted) {
        log_("mqtt: library entry '" + name + "' refused: " + answer.field + ": " + answer.reason);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // A removed entry must not stay selected, or the state would go on naming it and a press
        // would submit it.
        if (payload.empty() && selected_ == name) selected_.clear();
    }
    // The select's options are part of its discovery config, so they are sent again, and before
    // the state that may refer to them.
    publish_discovery();
    publish_state_now();
}

void SignBridge::take_select(const std::string& payload) {
    const auto names = controls_.library_names();
    // The name must match exactly, including case. An unknown name leaves the earlier selection as
    // it was.
    if (std::find(names.begin(), names.end(), payload) == names.end()) {
        log_("mqtt: select: no library entry is named '" + payload + "'");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        selected_ = payload;
    }
    publish_state_now();
}

// Copies the selection under the lock and submits after releasing it, so that a service which
// calls publish_state() from within submit_play() does not deadlock.
void SignBridge::play_selected() {
    std::string name;
    std::string key;
    {
        std::lock_guard lock(mutex_);
        name = selected_;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // A button press carries no id, so one is made, such as "press-1700000000000000-1". The
        // counter tells apart two presses in the same microsecond, and the time tells apart runs,
        // since the counter starts from zero each time.
        key = "press-" +
              std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) +
              "-" + std::to_string(++presses_);
    }
    if (name.empty()) return refuse(key, "library", "no library entry is selected");
    const ControlAnswer answer = controls_.submit_play({{"name", name}}, key);
    if (!answer.accepted) refuse(key, answer.field, answer.reason);
}

}  // namespace service::mqtt
