/*
 * Builds the JSON texts for a sign's state topic: one for a connected sign, one for a sign that is
 * gone. Both depend on their arguments alone and share the keys "sign" and "online", so a reader
 * can tell them apart by "online" before looking for the rest.
 */
#include "service/mqtt/sign_state.h"

namespace service::mqtt {

using nlohmann::json;

std::string online_state_payload(const std::string& sign, const std::vector<std::string>& groups,
                                 const SignState& state, const std::string& selected,
                                 const nlohmann::json& connection) {
    // "playing" is present even when idle, as null. The empty id decides this and not `block`, so
    // a play that has started but sent no block yet shows up with block 0.
    json playing = nullptr;
    if (!state.playing_id.empty())
        playing = {{"id", state.playing_id}, {"block", state.block}, {"blocks", state.blocks}};
    // dump() throws on text that is not valid UTF-8, so the names and outcomes put in here must be
    // UTF-8.
    return json{{"sign", sign},
                {"online", true},
                {"groups", groups},
                {"playing", playing},
                {"blocks_sent", state.blocks_sent},
                {"last_outcome", state.last_outcome},
                {"next_schedule", state.next_schedule},
                {"selected", selected},
                {"connection", connection}}
        .dump();
}

std::string offline_state_payload(const std::string& sign) {
    return json{{"sign", sign}, {"online", false}}.dump();
}

}  // namespace service::mqtt
