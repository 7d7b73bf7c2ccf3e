// The quelmd program: the service itself, or one of its client commands.
#pragma once

#include <string>
#include <vector>

namespace service {

// Runs quelmd with `args` (without the program's name); returns the exit status.
int service_main(const std::vector<std::string>& args, const std::string& version);

}  // namespace service
