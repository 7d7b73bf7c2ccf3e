// quelmd's commands for scripts, which talk to a running service over its HTTP API:
//   quelmd play NAME | quelmd play --text TEXT [--font N]
//   quelmd status
//   quelmd library [NAME | put NAME FILE | delete NAME]
//   quelmd schedule [NAME | put NAME CALENDAR LIBRARY-NAME [--catch-up] | delete NAME]
// Exit status 0 on success, 1 when the service refused or could not be reached, 2 for a bad
// command line.
#pragma once

#include <string>
#include <vector>

namespace service {

// Whether `word` is the name of a client command.
bool is_client_command(const std::string& word);

int run_client(const std::vector<std::string>& args);

std::string client_usage();

}  // namespace service
