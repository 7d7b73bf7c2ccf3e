/*
 * Serves the HTTP API: each route checks its input, calls the store, the queue or the scheduler,
 * and answers in JSON. bind() makes the plain or TLS server, sets up the routes and takes the
 * port; run() then serves until stop(). A token check runs ahead of the routes when a token is
 * set. Refusals share one shape, an error text and a field that may be null. The /events streams
 * pass queue events through a per-client buffer and watch stopping_ so that they end with the
 * server.
 */
#include "service/http_api.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "data_area.h"

namespace service {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// A connection holds a thread while it is open (each /events stream, each kept-alive client).
constexpr int kThreads = 128;
// Large enough that a client in steady use rarely has to connect again.
constexpr std::size_t kRequestsPerConnection = 100000;
// How long a quiet /events stream goes before a comment line is sent on it.
constexpr auto kEventsKeepAlive = std::chrono::seconds(15);
// The longest a waiting /events stream takes to notice stopping_, as stop() does not signal its
// condition variable.
constexpr auto kEventsStep = std::chrono::milliseconds(250);
constexpr int kDefaultQueueListed = 100;
constexpr int kMostQueueListed = 1000;

void send_json(Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// The field key is present in every refusal, as null when the reason belongs to no field, so
// clients can read it without testing for it.
void refuse(Response& res, int status, const std::string& field, const std::string& reason) {
    json body = {{"error", reason}};
    body["field"] = field.empty() ? json() : json(field);
    send_json(res, status, body);
}

// 422 is for a body that parsed but holds something unacceptable; malformed JSON gets 400 in
// json_body.
void refuse(Response& res, const FieldError& error, int status = 422) {
    refuse(res, status, error.field, error.reason);
}

// The body as JSON; false (with the answer made) when it is none.
bool json_body(const Request& req, Response& res, json& body) {
    try {
        body = json::parse(req.body);
        return true;
    } catch (const json::parse_error& e) {
        refuse(res, 400, "", std::string("malformed JSON: ") + e.what());
        return false;
    }
}

// Empty strings for key, started and ended go out as null, so a play still in the queue shows
// "started": null.
json entry_json(const QueueEntry& e) {
    return {{"id", e.id},
            {"sender", e.sender},
            {"key", e.key.empty() ? json() : json(e.key)},
            {"request", e.request},
            {"state", e.state},
            {"outcome", e.outcome},
            {"accepted", e.accepted},
            {"started", e.started.empty() ? json() : json(e.started)},
            {"ended", e.ended.empty() ? json() : json(e.ended)},
            {"attempts", e.attempts}};
}

// The name in a path, checked; false (with the answer made) when it may not be one.
bool path_name(const Request& req, Response& res, std::string& name) {
    // The routes capture with (.+), which takes slashes too, so it is check_name that decides what
    // a name may hold. Its text continues the words "the name ".
    name = req.matches[1];
    if (auto bad = check_name(name)) {
        refuse(res, 400, "name", "the name " + *bad);
        return false;
    }
    return true;
}

// The sizes are compared first because CRYPTO_memcmp reads token.size() bytes from both sides. Its
// time does not depend on where the first difference lies, so the time of an answer does not tell
// how much of a guess was right.
bool same_token(const std::string& given, const std::string& token) {
    return given.size() == token.size() &&
           CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

// One /events client: the events waiting to be sent to it.
struct EventStream {
    // Guards waiting and closed, which the queue's callback and the connection's thread both use.
    std::mutex mutex;
    std::condition_variable more;
    std::deque<std::string> waiting;
    // Set when the connection is over; an event that still arrives is then dropped instead of
    // piling up.
    bool closed = false;
};

// One event in the text/event-stream form, ended by an empty line. dump() without an indent stays
// on one line, with newlines in strings escaped; a raw newline would end the data field early.
std::string sse_text(const Event& event, std::uint64_t id) {
    return "id: " + std::to_string(id) + "\nevent: " + event.type + "\ndata: " + event.data.dump() +
           "\n\n";
}

}  // namespace

HttpApi::HttpApi(Store& store, SignQueue& queue, Scheduler& scheduler, ApiSetup setup)
    : store_(store), queue_(queue), scheduler_(scheduler), setup_(std::move(setup)) {}

// Stops the server, so that the handlers, which use this object, are told to end before it goes.
HttpApi::~HttpApi() {
    stop();
}

// Must succeed before run(), which uses server_ unchecked. On failure, error holds text fit to
// show the user.
bool HttpApi::bind(const std::string& address, int port, std::string& error) {
    if (!setup_.tls_cert.empty()) {
        auto tls =
            std::make_unique<httplib::SSLServer>(setup_.tls_cert.c_str(), setup_.tls_key.c_str());
        // The constructor does not throw for bad files; is_valid() is where an unreadable or
        // mismatched pair shows.
        if (!tls->is_valid()) {
            error = "--tls-cert/--tls-key: the certificate '" + setup_.tls_cert + "' and key '" +
                    setup_.tls_key + "' cannot be used together (unreadable or not PEM)";
            return false;
        }
        server_ = std::move(tls);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // After server_ exists, since routes() dereferences it, and before the port is taken, so the
    // first connection already meets the token check.
    routes();
    if (port == 0) {
        // Port 0 lets the system choose, and port_ keeps the number it chose.
        port_ = server_->bind_to_any_port(address);
        if (port_ <= 0) {
            error = "cannot listen on " + address + ": " + std::strerror(errno);
            return false;
        }
    } else {
        if (!server_->bind_to_port(address, port)) {
            error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                    std::strerror(errno);
            return false;
        }
        port_ = port;
    }
    return true;
}

// Blocks until stop() is called from another thread or the server fails.
void HttpApi::run() {
    server_->listen_after_bind();
}

void HttpApi::stop() {
    // Set before the server is stopped, so that the open /events streams see it and end; the
    // server waits for its threads, and a stream would hold one for as long as its client stays.
    // server_ is null when bind() was not called.
    stopping_ = true;
    if (server_) server_->stop();
}

void HttpApi::routes() {
    httplib::Server& s = *server_;
    // The server takes ownership of the pool.
    s.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    s.set_payload_max_length(kLargestBody);
    // An answer goes out at once, not held back for the client's acknowledgement of the last.
    s.set_tcp_nodelay(true);
    s.set_read_timeout(kClientTimeoutSeconds, 0);
    s.set_write_timeout(kClientTimeoutSeconds, 0);
    s.set_keep_alive_timeout(kClientTimeoutSeconds);
    // A client keeps its connection for as many requests as it likes (the library's default
    // closes it after 5, and a hundred clients connecting again at once overflow the backlog).
    s.set_keep_alive_max_count(kRequestsPerConnection);
    // The address may be taken again at once after a restart, but never by a second service
    // while the first one listens (the library's default lets both answer on one port).
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.set_exception_handler([](const Request&, Response& res, std::exception_ptr ep) {
        std::string why = "internal error";
        // Rethrown to get at the type: a std::exception gives its own text, and anything else
        // keeps "internal error".
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
        }
        refuse(res, 500, "", why);
    });
    s.set_error_handler([](const Request& req, Response& res) {
        // This runs for answers that refuse() has already filled as well, and those keep their own
        // reason. What is left are errors raised by the library itself, such as an unknown path or
        // a body over the limit, which get the same JSON shape here.
        if (!res.body.empty()) return;
        if (res.status == 413)
            refuse(res, 413, "", "the body is larger than 1 MiB");
        else if (res.status == 404)
            refuse(res, 404, "", "no such resource: " + req.path.substr(0, 80));
        else
            refuse(res, res.status, "",
                   "the request was refused (HTTP " + std::to_string(res.status) + ")");
    });
    if (!setup_.web_folder.empty()) {
        s.set_mount_point("/", setup_.web_folder);
        // The first element names std::pair so that the type of the whole list can be deduced; the
        // others follow it.
        for (const auto& [extension, type] : {std::pair{"js", "text/javascript"},
                                              {"mjs", "text/javascript"},
                                              {"wasm", "application/wasm"},
                                              {"json", "application/json"},
                                              {"webmanifest", "application/manifest+json"},
                                              {"css", "text/css"},
                                              {"html", "text/html; charset=utf-8"},
                                              {"svg", "image/svg+xml"},
                                              {"png", "image/png"}})
            s.set_file_extension_and_mimetype_mapping(extension, type);
    }
    // Copied, so that the handler holds its own token.
    const std::string token = setup_.token;
    s.set_pre_routing_handler(
        [token, web = !setup_.web_folder.empty()](const Request& req, Response& res) {
            using R = httplib::Server::HandlerResponse;
            // With no token set, every request goes on to the routes.
            if (token.empty()) return R::Unhandled;
            // The page's own files hold nothing private: they load before the token is typed.
            static const char* kApi[] = {"/status", "/library",   "/play",
                                         "/queue",  "/schedules", "/events"};
            bool api = false;
            for (const char* prefix : kApi)
                if (req.path == prefix || req.path.rfind(std::string(prefix) + "/", 0) == 0)
                    api = true;
            // Without a web folder there is no page to load, and paths outside the list need the
            // token too.
            if (!api && web) return R::Unhandled;
            if (req.path == "/openapi.json") return R::Unhandled;
            const std::string header = req.get_header_value("Authorization");
            // "Bearer " is 7 characters long. Another scheme, or the word in other letter case,
            // leaves given empty.
            std::string given = header.rfind("Bearer ", 0) == 0 ? header.substr(7) : "";
            // A browser's EventSource cannot set a header: the token may come as ?token=.
            if (given.empty() && req.path == "/events") given = req.get_param_value("token");
            if (same_token(given, token)) return R::Unhandled;
            // HTTP asks for this header with a 401; it names the scheme that the client should
            // use.
            res.set_header("WWW-Authenticate", "Bearer");
            refuse(res, 401, "Authorization",
                   header.empty() ? "this service asks for a token: Authorization: Bearer TOKEN"
                                  : "the token is wrong");
            return R::Handled;
        });

    s.Get("/openapi.json",
          [](const Request&, Response& res) { send_json(res, 200, openapi_document()); });

    s.Get("/status", [this](const Request&, Response& res) {
        json finished = json::array();
        // The plays still queued or playing are dropped from the entries fetched, so "last" may
        // hold fewer than ten.
        for (const QueueEntry& e : queue_.entries(10, false))
            if (e.state != kQueued && e.state != kPlaying) finished.push_back(entry_json(e));
        send_json(res, 200,
                  {{"service", setup_.about},
                   {"queue", queue_.status()},
                   {"last", finished},
                   {"library", store_.library().size()},
                   {"schedules", scheduler_.state(std::time(nullptr))},
                   {"mqtt", setup_.mqtt_status ? setup_.mqtt_status() : json()}});
    });

    s.Get("/library", [this](const Request&, Response& res) {
        json list = json::array();
        // Names and times without the messages; the text comes from the route for one item.
        for (const LibraryItem& item : store_.library())
            list.push_back({{"name", item.name}, {"updated", item.updated}});
        send_json(res, 200, list);
    });
    s.Get(R"(/library/(.+))", [this](const Request& req, Response& res) {
        std::string name;
        if (!path_name(req, res, name)) return;
        const auto item = store_.library_item(name);
        if (!item) return refuse(res, 404, "name", "no message of that name in the library");
        send_json(res, 200,
                  {{"name", item->name}, {"message", item->message}, {"updated", item->updated}});
    });
    s.Put(R"(/library/(.+))", [this](const Request& req, Response& res) {
        std::string name;
        if (!path_name(req, res, name)) return;
        std::string text;
        // A prefix test, so "text/plain; charset=utf-8" counts as well.
        if (req.get_header_value("Content-Type").rfind("text/plain", 0) == 0) {
            // A message file as it is.
            auto parsed = parse_message_text(req.body);
            if (auto* bad = std::get_if<std::string>(&parsed))
                return refuse(res, 422, "body", *bad);
            // Parsed and then formatted again, so the library stores the program's own form of the
            // message, not the bytes received.
            text = message::format_message(std::get<message::Message>(parsed));
        } else {
            json body;
            if (!json_body(req, res, body)) return;
            // name and key are refused here although parse_play_request is used for the body: the
            // library takes content, not a reference to another item or a repeat key.
            if (body.is_object() && (body.contains("name") || body.contains("key")))
                return refuse(res, 422, body.contains("name") ? "name" : "key",
                              "a library message is a message, runs or a picture");
            auto parsed = parse_play_request(body);
            if (auto* bad = std::get_if<FieldError>(&parsed)) return refuse(res, *bad);
            // Made now rather than at play time, so a message that cannot be made is refused to
            // the client who sends it.
            auto made = queue_.make(std::get<PlayRequest>(parsed));
            if (auto* bad = std::get_if<FieldError>(&made)) return refuse(res, *bad);
            text = message::format_message(std::get<MadeMessage>(made).message);
        }
        // 201 when the name is new, 200 when an item was replaced.
        const bool created = store_.put_library_item(name, text);
        send_json(res, created ? 201 : 200, {{"name", name}, {"created", created}});
    });
    s.Delete(R"(/library/(.+))", [this](const Request& req, Response& res) {
        std::string name;
        if (!path_name(req, res, name)) return;
        if (!store_.delete_library_item(name))
            return refuse(res, 404, "name", "no message of that name in the library");
        // No body goes with a 204, and the command-line client prints nothing for it.
        res.status = 204;
    });

    s.Post("/play", [this](const Request& req, Response& res) {
        json body;
        if (!json_body(req, res, body)) return;
        // Empty when the header is missing.
        const std::string key = req.get_header_value("Idempotency-Key");
        auto submitted = queue_.submit(body, "http", key);
        if (auto* bad = std::get_if<FieldError>(&submitted)) return refuse(res, *bad);
        const auto& ok = std::get<SignQueue::Submitted>(submitted);
        res.set_header("Location", "/queue/" + std::to_string(ok.id));
        // 202, as the play is accepted but not yet heard; Location names the entry to ask about
        // it.
        send_json(res, 202,
                  {{"id", ok.id}, {"duplicate", ok.duplicate}, {"warnings", ok.warnings}});
    });

    s.Get("/queue", [this](const Request& req, Response& res) {
        int limit = kDefaultQueueListed;
        if (req.has_param("limit")) {
            const std::string text = req.get_param_value("limit");
            char* end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            // strtol leaves end at the first character it did not use, so "10x" fails on the 'x'.
            // An empty text needs its own test, since end is then at the terminator. A number too
            // large comes back as LONG_MAX and fails the upper limit.
            if (text.empty() || *end != '\0' || n < 1 || n > kMostQueueListed)
                return refuse(res, 400, "limit", "must be a whole number from 1 to 1000");
            limit = static_cast<int>(n);
        }
        // Any value but the exact word true counts as false.
        const bool active = req.get_param_value("active") == "true";
        json list = json::array();
        for (const QueueEntry& e : queue_.entries(limit, active)) list.push_back(entry_json(e));
        send_json(res, 200, list);
    });
    // At most 18 digits, the largest being 999999999999999999, which fits a 64-bit integer, so
    // stoll cannot overflow. A longer id matches no route and gets a 404.
    s.Get(R"(/queue/(\d{1,18}))", [this](const Request& req, Response& res) {
        const auto e = queue_.entry(std::stoll(req.matches[1]));
        if (!e) return refuse(res, 404, "id", "no play with that id");
        send_json(res, 200, entry_json(*e));
    });
    s.Delete(R"(/queue/(\d{1,18}))", [this](const Request& req, Response& res) {
        const std::int64_t id = std::stoll(req.matches[1]);
        // A play being aborted gets 202 because the abort has been asked for but is not finished;
        // the entry's state tells when it is. A play already over is a conflict (409), unlike an
        // id that is not known (404).
        switch (queue_.cancel(id)) {
            case SignQueue::Cancel::kCancelled:
                return send_json(res, 200, {{"id", id}, {"state", kCancelled}});
            case SignQueue::Cancel::kAborting:
                return send_json(res, 202, {{"id", id}, {"state", "aborting"}});
            case SignQueue::Cancel::kOver:
                return refuse(res, 409, "id", "that play is over");
            case SignQueue::Cancel::kNotFound:
                return refuse(res, 404, "id", "no play with that id");
        }
    });

    s.Get("/schedules", [this](const Request&, Response& res) {
        send_json(res, 200, scheduler_.state(std::time(nullptr)));
    });
    s.Get(R"(/schedules/(.+))", [this](const Request& req, Response& res) {
        std::string name;
        if (!path_name(req, res, name)) return;
        const auto item = store_.schedule(name);
        if (!item) return refuse(res, 404, "name", "no schedule of that name");
        send_json(res, 200, scheduler_.item_json(*item, std::time(nullptr)));
    });
    s.Put(R"(/schedules/(.+))", [this](const Request& req, Response& res) {
        std::string name;
        if (!path_name(req, res, name)) return;
        json body;
        if (!json_body(req, res, body)) return;
        // put holds either the error or whether the schedule is new.
        auto put = scheduler_.put(name, body, std::time(nullptr));
        if (auto* bad = std::get_if<FieldError>(&put)) return refuse(res, *bad);
        // Read back from the store, so the answer shows the schedule as stored, in the same form
        // as a GET.
        const auto item = store_.schedule(name);
        send_json(res, std::get<bool>(put) ? 201 : 200,
                  scheduler_.item_json(*item, std::time(nullptr)));
    });
    s.Delete(R"(/schedules/(.+))", [this](const Request& req, Response& res) {
        std::string name;
        if (!path_name(req, res, name)) return;
        if (!store_.delete_schedule(name))
            return refuse(res, 404, "name", "no schedule of that name");
        res.status = 204;
    });

    s.Get("/events", [this](const Request&, Response& res) {
        // Shared by the queue's callback and the two connection callbacks below, so it lives until
        // the last of them is gone.
        auto stream = std::make_shared<EventStream>();
        auto counter = std::make_shared<std::uint64_t>(0);
        // Subscribed before the first status is read: a change in between may show in both the
        // status and an event, but is not lost. The callback only appends under the stream's lock,
        // so a slow client does not hold up the queue.
        const int token = queue_.subscribe([stream, counter](const Event& event) {
            std::lock_guard lock(stream->mutex);
            if (stream->closed) return;
            // Ids count from 1 for this connection, 0 being the opening status. The counter is
            // touched under the lock.
            stream->waiting.push_back(sse_text(event, ++*counter));
            stream->more.notify_all();
        });
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, stream, first = std::make_shared<bool>(true)](std::size_t,
                                                                 httplib::DataSink& sink) {
                std::string out;
                // The opening status makes out non-empty, so the first call does not wait below.
                if (*first) {
                    // The state now, so that a client knows where things stand.
                    out = sse_text({"status", queue_.status()}, 0);
                    *first = false;
                }
                {
                    // Held for the wait and the emptying of the buffer but not for the write,
                    // which may block on the network while events keep arriving.
                    std::unique_lock lock(stream->mutex);
                    // In short steps, so that a stopping service is not kept waiting.
                    const auto until = std::chrono::steady_clock::now() + kEventsKeepAlive;
                    while (out.empty() && stream->waiting.empty() && !stopping_ &&
                           std::chrono::steady_clock::now() < until)
                        stream->more.wait_for(lock, kEventsStep);
                    // Events that piled up go out together, in the order they came.
                    while (!stream->waiting.empty()) {
                        out += stream->waiting.front();
                        stream->waiting.pop_front();
                    }
                }
                // done() ends the chunked answer properly, so the client sees a finished stream
                // and not a broken one.
                if (stopping_) {
                    sink.done();
                    return true;
                }
                // A line that starts with a colon is a comment, which EventSource ignores. Writing
                // it keeps the connection in use and lets a client that has gone show up as a
                // failed write.
                if (out.empty()) out = ": still here\n\n";
                return sink.write(out.data(), out.size());
            },
            [this, stream, token](bool) {
                {
                    // Closed before unsubscribing, so an event delivered in between is dropped.
                    // The lock is released first, so that unsubscribe() is not called while
                    // holding a lock that the callback needs.
                    std::lock_guard lock(stream->mutex);
                    stream->closed = true;
                }
                queue_.unsubscribe(token);
            });
    });
}

}  // namespace service
