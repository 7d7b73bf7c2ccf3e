// The service's bearer token: made at the first start (32 random bytes as hex) and kept in a
// file of mode 0600 in the state folder, which only the service's user can read.
#pragma once

#include <string>

#include "io/result.h"

namespace service {

// Reads the token in `path`, making it first when there is none.
io::Result<std::string> load_or_make_token(const std::string& path);
// Reads the token in `path`; "" when there is none or it cannot be read.
std::string read_token(const std::string& path);

// Whether `address` is one of this machine's loopback addresses (no token is asked there).
bool is_loopback(const std::string& address);

}  // namespace service
