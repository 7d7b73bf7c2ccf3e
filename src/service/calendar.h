// Calendar expressions in the form systemd timers use, in local time:
//   [WEEKDAYS] [DATE] [TIME], e.g. "Mon..Fri 09:00", "*-*-* 18:30", "Sat,Sun 10:00:30",
//   "*:0/15" (every quarter hour), "2027-12-24 17:00", and the shorthands minutely, hourly,
//   daily, weekly, monthly, yearly (annually).
// Weekdays: names (Mon or Monday), lists with ',' and ranges with '..'. Date: YEAR-MONTH-DAY;
// time: HOUR:MINUTE[:SECOND]; each component '*', a value, a list, a range A..B, or a repetition
// A/STEP. A missing date is every day, missing seconds are 0, a missing time is 00:00:00.
#pragma once

#include <bitset>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "io/result.h"

namespace service {

struct Calendar {
    std::bitset<7> weekdays;  // 0 Sunday .. 6 Saturday
    std::bitset<200> years;   // 1970 + n
    std::bitset<13> months;   // 1..12
    std::bitset<32> days;     // 1..31
    std::bitset<24> hours;
    std::bitset<60> minutes;
    std::bitset<61> seconds;
};

io::Result<Calendar> parse_calendar(std::string_view text);

// The first moment after `after` (strictly) that the calendar names, in local time. A wall time
// that a daylight-saving change repeats is run once, at its first occurrence; one that the
// change skips is run when the clock has gone past it (02:30 on the night the clocks go from
// 02:00 to 03:00 runs at 03:30, and is one run with a 03:30 of its own). nullopt when there is
// none (a date passed).
std::optional<std::time_t> next_run(const Calendar& calendar, std::time_t after);

}  // namespace service
