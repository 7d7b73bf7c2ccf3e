// The HTTP API of the service, through cpp-httplib, JSON through nlohmann-json:
//   GET /status, GET /library, GET/PUT/DELETE /library/{name}, POST /play (202 with the id),
//   GET /queue, GET/DELETE /queue/{id}, GET /schedules, GET/PUT/DELETE /schedules/{name},
//   GET /events (Server-Sent Events), GET /openapi.json, and the web edition at /.
// Bodies are at most 1 MiB; slow clients are timed out; every refusal is a 4xx with a JSON body
// {"error": reason, "field": field}, and nothing is stored. With a token, every request but the
// page's own files must carry "Authorization: Bearer TOKEN".
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/scheduler.h"
#include "service/sign_queue.h"
#include "service/store.h"

namespace httplib {
class Server;
}

namespace service {

inline constexpr std::size_t kLargestBody = std::size_t{1} << 20;
inline constexpr int kClientTimeoutSeconds = 10;

struct ApiSetup {
    std::string token;       // "" when none is asked for
    std::string web_folder;  // the web edition's files, "" for none
    std::string tls_cert, tls_key;
    nlohmann::json about;  // what GET /status says of the service itself (version, outputs)
    // The broker connection's state for GET /status ("mqtt"), when the service has one.
    std::function<nlohmann::json()> mqtt_status;
};

class HttpApi {
  public:
    HttpApi(Store& store, SignQueue& queue, Scheduler& scheduler, ApiSetup setup);
    ~HttpApi();

    // Binds to `address`:`port` (0: a free port); false with the reason.
    bool bind(const std::string& address, int port, std::string& error);
    int port() const { return port_; }
    // Answers until stop().
    void run();
    void stop();

  private:
    void routes();
    Store& store_;
    SignQueue& queue_;
    Scheduler& scheduler_;
    ApiSetup setup_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

// The API described in OpenAPI 3.
const nlohmann::json& openapi_document();

}  // namespace service
