// What a play asks for, as POST /play (and every other way in) sends it in JSON, checked whole
// before anything is stored, and turned into the message the editor sends when it is played.
//
//   {"name": "OPEN"}                                   a message of the library
//   {"message": "QUELM MESSAGE 1\n..."}                a message file's text
//   {"picture": "<PNG, base64>"}                       a picture, as --insert puts it in
//   {"runs": [{"font": 2, "text": "OPEN {time:%H:%M}"}]}  text typed in fonts, live fields
//
// Exactly one of them, and optionally "key", the caller's idempotency key.
#pragma once

#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "message/message_file.h"

namespace service {

// A refusal: the field that is wrong ("runs[1].text") and why.
struct FieldError {
    std::string field;
    std::string reason;
};

struct TextRun {
    int font = 1;
    std::string text;  // UTF-8, with live fields
};

struct PlayRequest {
    std::variant<std::string, message::Message, std::vector<TextRun>> what;  // name, message, runs
    std::optional<std::string> key;
};

inline constexpr std::size_t kLongestName = 64;
inline constexpr std::size_t kLongestKey = 200;
inline constexpr std::size_t kLongestRunText = 2000;
inline constexpr std::size_t kMostRuns = 288;

// Whether `name` may name a library message or a schedule: 1 to 64 of A-Z a-z 0-9 . _ -, not
// starting with '.' (so that no name is a path or a hidden file). The reason when not.
std::optional<std::string> check_name(const std::string& name);

std::variant<PlayRequest, FieldError> parse_play_request(const nlohmann::json& body);

// A message made for playing, and what the answer should warn of (a letter typed as its base).
struct MadeMessage {
    message::Message message;
    std::vector<std::string> warnings;
};

// Finds a library message by name.
using LibraryLookup = std::function<std::optional<message::Message>(const std::string& name)>;

// The message `request` plays at `now`: text runs are typed into the editor with their live
// fields filled in. Text that does not fit, a character with no glyph and no base letter, or a
// name not in the library is refused with the field and the reason.
std::variant<MadeMessage, FieldError> make_message(const PlayRequest& request,
                                                   const LibraryLookup& library, std::time_t now);

// A message file's bytes, checked; the reason when they are no message file.
std::variant<message::Message, std::string> parse_message_text(const std::string& text);

}  // namespace service
