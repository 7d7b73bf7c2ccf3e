// What the sign service tells the broker about itself, published retained on the sign's state
// topic; the last will replaces it with `offline_state_payload`.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace service::mqtt {

struct SignState {
    std::string playing_id;  // the play on the sign now (its queue id), empty when idle
    int block = 0;           // the block being sent, 1 to `blocks`; 0 when idle
    int blocks = 12;
    int blocks_sent = 0;           // of the play now, or the last one
    nlohmann::json last_outcome;   // the last play's outcome, null before the first
    nlohmann::json next_schedule;  // the next scheduled run, null when none
};

// The retained state payload of a connected sign; `connection` says how often its connection
// to the broker was lost and why last.
std::string online_state_payload(const std::string& sign, const std::vector<std::string>& groups,
                                 const SignState& state, const std::string& selected,
                                 const nlohmann::json& connection = nullptr);
// The last will's payload.
std::string offline_state_payload(const std::string& sign);

}  // namespace service::mqtt
