// The broker's user name and password, from a file only its owner can read (mode 0600 or
// stricter). The file holds `username=NAME` and `password=SECRET` lines; blank lines and lines
// starting with '#' are skipped.
#pragma once

#include <string>

#include "io/result.h"

namespace service::mqtt {

struct BrokerCredentials {
    std::string username;
    std::string password;
};

// Reads the file at `path`; refuses one that its group or others may read or write, one that is
// not a regular file, and one with an unknown key or no user name.
io::Result<BrokerCredentials> read_broker_credentials(const std::string& path);

}  // namespace service::mqtt
