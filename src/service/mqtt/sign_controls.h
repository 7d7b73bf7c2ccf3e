// What the MQTT side asks of the sign service: to queue a play under the sender's id, and to
// keep or drop a library entry. The service answers on the MQTT client's thread, so its
// implementation must be safe to call from there.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace service::mqtt {

struct ControlAnswer {
    bool accepted = false;
    // A play whose id the service's database already holds: nothing new is queued, and the
    // first play's outcome stands.
    bool duplicate = false;
    std::string queue_id;
    std::string field;   // what was wrong, when refused
    std::string reason;  // why, when refused
    std::vector<std::string> warnings;
};

class SignControls {
  public:
    virtual ~SignControls() = default;
    // `play` is the body of POST /play (without the sender's id); `key` the sender's id, kept
    // in the service's database so that the play is queued once however often it comes.
    virtual ControlAnswer submit_play(const nlohmann::json& play, const std::string& key) = 0;
    // `payload` is what PUT /library/NAME takes.
    virtual ControlAnswer store_library_entry(const std::string& name,
                                              const std::string& payload) = 0;
    virtual ControlAnswer remove_library_entry(const std::string& name) = 0;
    virtual std::vector<std::string> library_names() = 0;
};

}  // namespace service::mqtt
