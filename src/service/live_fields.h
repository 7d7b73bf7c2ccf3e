// Live fields in a text run, filled in when the message is played: {time:FORMAT} and
// {date:FORMAT} (strftime, local time; {time} is %H:%M, {date} %Y-%m-%d), {weekday} (the day's
// English name) and {countdown:ISO-TIME} (the time left until then, "2d 04:05" or "04:05",
// "00:00" once past). "{{" and "}}" stand for the braces themselves.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "io/result.h"

namespace service {

// The text with its fields filled in at `now`, or why a field is wrong.
io::Result<std::string> fill_live_fields(std::string_view text, std::time_t now);

// A moment written as ISO 8601 (2027-01-05T18:30, seconds optional, then Z, +HH:MM or nothing
// for local time); the reason when it is not one.
io::Result<std::time_t> parse_iso_time(std::string_view text);

}  // namespace service
