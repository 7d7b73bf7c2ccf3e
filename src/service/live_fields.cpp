/*
 * Turns text with live fields in braces into plain text for one given moment. fill_live_fields
 * scans the text once, copies ordinary characters and passes each field to strftime, the weekday
 * table or the countdown, for which parse_iso_time first reads the target time. The first error
 * ends the scan and travels back as a failed Result, so a caller gets the whole text or a reason.
 * `now` is handed down from the caller, so the fields of one text agree on the moment.
 */
#include "service/live_fields.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace service {
namespace {

// Indexed by tm_wday, which counts from 0 for Sunday, so the order must stay.
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::size_t kLongestField = 200;

std::tm local(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    return tm;
}

io::Result<std::string> formatted(std::string_view format, std::time_t now) {
    // Reached by {time:}, which has a colon and nothing after it; {time} gets its default format
    // from the caller.
    if (format.empty()) return io::Result<std::string>::failure("an empty format");
    const std::tm tm = local(now);
    char out[kLongestField + 1];
    const std::string format_text(format);
    const std::size_t n = std::strftime(out, sizeof out, format_text.c_str(), &tm);
    return std::string(out, n);
}

// 187500 s left are 3125 minutes: 2 days, 52 % 24 = 4 hours and 5 minutes, so "2d 04:05". One
// second left rounds up to "00:01", so "00:00" shows only once the moment has come.
std::string countdown(std::time_t until, std::time_t now) {
    const long long left = until > now ? static_cast<long long>(until - now) : 0;
    const long long minutes = (left + 59) / 60;  // a part of a minute counts as one
    const long long days = minutes / (24 * 60);
    char out[48];
    if (days > 0)
        std::snprintf(out, sizeof out, "%lldd %02lld:%02lld", days, minutes / 60 % 24,
                      minutes % 60);
    else
        std::snprintf(out, sizeof out, "%02lld:%02lld", minutes / 60, minutes % 60);
    return out;
}

}  // namespace

io::Result<std::time_t> parse_iso_time(std::string_view text) {
    using Result = io::Result<std::time_t>;
    const std::string s(text);
    std::tm tm{};
    int consumed = 0;
    // %n stores the number of characters read and does not count among the 5. The full form takes
    // 16, so 2027-1-05T18:30, which ends at 15, is refused.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &consumed) != 5 ||
        consumed != 16)
        return Result::failure("not an ISO 8601 time (2027-01-05T18:30)");
    std::string_view rest = text.substr(consumed);
    if (rest.size() >= 3 && rest[0] == ':') {
        if (std::sscanf(s.c_str() + consumed, ":%2d%n", &tm.tm_sec, &consumed) != 1 ||
            consumed != 3)
            return Result::failure("bad seconds in the ISO 8601 time");
        rest = rest.substr(3);
    }
    // Checked before the shift below, while months still run from 1 to 12. Second 60 is let
    // through for a leap second.
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return Result::failure("a field of the ISO 8601 time is out of range");
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    if (rest.empty()) {
        // -1 has mktime work out whether summer time applies on that date; 0 would put summer
        // times an hour off.
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    int offset_minutes = 0;
    if (rest != "Z") {
        int hours = 0, minutes = 0;
        const std::string zone(rest);
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' ||
            std::sscanf(zone.c_str() + 1, "%2d:%2d", &hours, &minutes) != 2 || hours > 23 ||
            minutes > 59)
            return Result::failure("the zone must be Z, +HH:MM or -HH:MM");
        offset_minutes = (hours * 60 + minutes) * (zone[0] == '-' ? -1 : 1);
    }
    // 18:30+02:00 is 18:30 read as UTC, less 120 minutes: 16:30 UTC.
    return timegm(&tm) - static_cast<std::time_t>(offset_minutes) * 60;
}

io::Result<std::string> fill_live_fields(std::string_view text, std::time_t now) {
    using Result = io::Result<std::string>;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Doubled braces are tested first, or "{{" would open a field: {{time}} comes out as
        // {time}.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == '}') return Result::failure("a '}' with no field (write }} for one)");
        if (c != '{') {
            out += c;
            continue;
        }
        const std::size_t end = text.find('}', i);
        if (end == std::string_view::npos)
            return Result::failure("a '{' with no '}' (write {{ for one)");
        const std::string_view field = text.substr(i + 1, end - i - 1);
        // Only the first colon splits, as formats and ISO times hold colons themselves: time:%H:%M
        // gives the argument %H:%M.
        const std::size_t colon = field.find(':');
        const std::string_view name = field.substr(0, colon);
        const std::string_view arg =
            colon == std::string_view::npos ? std::string_view{} : field.substr(colon + 1);
        const bool has_arg = colon != std::string_view::npos;
        std::optional<io::Result<std::string>> value;
        if (name == "time") {
            value = formatted(has_arg ? arg : "%H:%M", now);
        } else if (name == "date") {
            value = formatted(has_arg ? arg : "%Y-%m-%d", now);
        } else if (name == "weekday" && !has_arg) {
            value = io::Result<std::string>(
                std::string(kWeekdays[static_cast<std::size_t>(local(now).tm_wday)]));
        } else if (name == "countdown" && has_arg) {
            const auto until = parse_iso_time(arg);
            if (!until)
                return Result::failure("{countdown:" + std::string(arg) + "}: " + until.error());
            value = io::Result<std::string>(countdown(*until, now));
        } else {
            return Result::failure("unknown live field {" + std::string(field.substr(0, 40)) +
                                   "} (known: {time:FORMAT}, {date:FORMAT}, {weekday}, "
                                   "{countdown:ISO-TIME})");
        }
        if (!*value)
            return Result::failure("{" + std::string(field.substr(0, 40)) + "}: " + value->error());
        out += **value;
        // The loop's ++i then steps past the '}'. The value went straight to `out`, so braces in
        // it are not read as fields.
        i = end;
    }
    return out;
}

}  // namespace service
