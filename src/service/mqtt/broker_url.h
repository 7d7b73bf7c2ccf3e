// A broker's address as the service is given it: mqtt://HOST[:PORT] or mqtts://HOST[:PORT], with
// an optional user (and password) before the host. The password never leaves this struct in
// words: `shown()` is what logs and messages print.
#pragma once

#include <string>

#include "io/result.h"

namespace service::mqtt {

struct BrokerUrl {
    bool tls = false;  // mqtts://
    std::string host;
    int port = 1883;
    std::string username;  // empty when the URL names none
    std::string password;

    // The URL with its password replaced by "***", for logs and messages.
    std::string shown() const;
};

// Parses `text`; a failure names what is wrong without repeating a password.
io::Result<BrokerUrl> parse_broker_url(const std::string& text);

}  // namespace service::mqtt
