// How one play went, as the queue keeps it and the API shows it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace service {

struct PlayOutcome {
    bool sent = false;         // all twelve blocks played
    int block = 0;             // the block playing when it ended, 1 to 12
    bool output_lost = false;  // the sound output went away: the play waits and is tried again
    std::uint64_t samples = 0;
    std::string wav;    // the WAV file written, "" without a WAV folder
    std::string error;  // why it could not be played, "" when it was
    std::vector<std::string> warnings;
    std::optional<nlohmann::json> confirmation;  // what the receiver heard, with --confirm
};

nlohmann::json to_json(const PlayOutcome& outcome);

}  // namespace service
