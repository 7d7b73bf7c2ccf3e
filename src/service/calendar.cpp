/*
 * Turns a calendar expression into sets of the years, months, days, weekdays, hours, minutes and
 * seconds it names, and searches local time for the next moment that matches them.
 * parse_calendar() expands shorthands, splits the text into tokens and fills the sets through
 * weekdays() and component(), whose error texts become the failure. next_run() walks days, then
 * hours, minutes and seconds through the same sets, and first_occurrence() turns each wall time
 * into a time_t. Both halves rely on the same bit positions: years count from 1970, the other
 * fields use their own value.
 */
#include "service/calendar.h"

#include <array>
#include <cctype>
#include <vector>

namespace service {
namespace {

constexpr int kFirstYear = 1970;
constexpr int kYears = 200;
// Ten years, so that 29 February is still found across the eight-year stretch from 2096 to 2104.
constexpr int kDaysSearched = 366 * 10;  // how far ahead a run is looked for

// The parts are views into the text, which must outlive them. Empty parts are kept: "a,,b" gives
// three and an empty text gives one, so callers see a stray separator.
std::vector<std::string_view> split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Takes digits only, so a sign or a space is refused, and at most four of them, which keeps the
// value at 9999 or below and clear of overflow.
std::optional<int> number(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Sets in `set` (index = value - offset) what one component names: '*', values, ranges A..B
// and repetitions A/STEP (or */STEP), as a list with ','. The reason when it is wrong.
template <std::size_t N>
std::optional<std::string> component(std::string_view text, int low, int high, int offset,
                                     std::bitset<N>& set, const char* what) {
    const std::string name(what);
    for (const std::string_view item : split(text, ',')) {
        int from = low, to = high, step = 1;
        std::string_view range = item;
        if (const std::size_t slash = item.find('/'); slash != std::string_view::npos) {
            const auto s = number(item.substr(slash + 1));
            // A step of 0 would keep the loop below from ever advancing.
            if (!s || *s == 0) return name + ": bad repetition '" + std::string(item) + "'";
            step = *s;
            range = item.substr(0, slash);
        }
        if (range != "*") {
            if (const std::size_t dots = range.find(".."); dots != std::string_view::npos) {
                const auto a = number(range.substr(0, dots));
                const auto b = number(range.substr(dots + 2));
                if (!a || !b || *a > *b) return name + ": bad range '" + std::string(item) + "'";
                from = *a;
                to = *b;
            } else {
                const auto a = number(range);
                if (!a) return name + ": '" + std::string(item) + "' is no number";
                from = *a;
                // A lone value with a larger step runs on to `high`: minute 5/15 gives 5, 20, 35
                // and 50, while plain 5 gives 5 alone.
                if (step == 1) to = *a;
            }
        }
        if (from < low || to > high)
            return name + ": '" + std::string(item) + "' is outside " + std::to_string(low) + ".." +
                   std::to_string(high);
        for (int v = from; v <= to; v += step) set.set(static_cast<std::size_t>(v - offset));
    }
    return std::nullopt;
}

// Accepts the three-letter or the full name, in upper or lower case. The index counts from Sunday
// as 0 to match tm_wday, with which next_run() tests the set.
std::optional<int> weekday_number(std::string_view name) {
    static constexpr std::array<std::string_view, 7> kShort = {"sun", "mon", "tue", "wed",
                                                               "thu", "fri", "sat"};
    static constexpr std::array<std::string_view, 7> kLong = {
        "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
    std::string lower;
    for (const char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < 7; ++i)
        if (lower == kShort[i] || lower == kLong[i]) return i;
    return std::nullopt;
}

std::optional<std::string> weekdays(std::string_view text, std::bitset<7>& set) {
    for (const std::string_view item : split(text, ',')) {
        const std::size_t dots = item.find("..");
        const auto a = weekday_number(item.substr(0, dots));
        const auto b = dots == std::string_view::npos ? a : weekday_number(item.substr(dots + 2));
        if (!a || !b) return "weekday: '" + std::string(item) + "' is no weekday (Mon..Sun)";
        // Ranges run Monday first, as the week does: Sat..Mon is Sat, Sun, Mon.
        for (int d = *a;; d = (d + 1) % 7) {
            set.set(static_cast<std::size_t>(d));
            // Tested after the bit is set, so a single day, where both ends are equal, sets one
            // bit rather than going round the week.
            if (d == *b) break;
        }
    }
    return std::nullopt;
}

// Names match in lower case only, and other text comes back unchanged. The expansions are string
// literals, so the returned view stays valid.
std::string_view shorthand(std::string_view text) {
    if (text == "minutely") return "*-*-* *:*:00";
    if (text == "hourly") return "*-*-* *:00:00";
    if (text == "daily") return "*-*-* 00:00:00";
    if (text == "weekly") return "Mon *-*-* 00:00:00";
    if (text == "monthly") return "*-*-01 00:00:00";
    if (text == "quarterly") return "*-01,04,07,10-01 00:00:00";
    if (text == "semiannually") return "*-01,07-01 00:00:00";
    if (text == "yearly" || text == "annually") return "*-01-01 00:00:00";
    return text;
}

// The time of local wall time `tm` (its first occurrence), or nullopt when it is no time.
std::time_t first_occurrence(std::tm wall) {
    // Standard and daylight time are each tried on a copy. mktime() normalises what it is given,
    // and a wrong guess comes back with shifted fields, which same() detects.
    std::tm a = wall, b = wall;
    a.tm_isdst = 0;
    b.tm_isdst = 1;
    const std::time_t ta = std::mktime(&a);
    const std::time_t tb = std::mktime(&b);
    const auto same = [&](const std::tm& t) {
        return t.tm_hour == wall.tm_hour && t.tm_min == wall.tm_min && t.tm_sec == wall.tm_sec &&
               t.tm_mday == wall.tm_mday;
    };
    const bool a_ok = ta != -1 && same(a), b_ok = tb != -1 && same(b);
    // Both hold when the clocks go back and the hour comes twice; the smaller time is the first
    // pass.
    if (a_ok && b_ok) return std::min(ta, tb);
    if (a_ok) return ta;
    if (b_ok) return tb;
    // In a gap: the wall time as the clock reads it after the change.
    std::tm c = wall;
    c.tm_isdst = -1;
    return std::mktime(&c);
}

}  // namespace

io::Result<Calendar> parse_calendar(std::string_view text) {
    using R = io::Result<Calendar>;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return R::failure("an empty calendar expression");
    if (text.size() > 200) return R::failure("a calendar expression longer than 200 characters");
    // This comes before the split, as a word such as "daily" starts with a letter and would
    // otherwise be read as a weekday.
    text = shorthand(text);
    std::vector<std::string_view> tokens;
    for (const std::string_view t : split(text, ' '))
        if (!t.empty()) tokens.push_back(t);
    Calendar c;
    std::size_t i = 0;
    if (i < tokens.size() && std::isalpha(static_cast<unsigned char>(tokens[i][0]))) {
        if (auto bad = weekdays(tokens[i], c.weekdays)) return R::failure(*bad);
        ++i;
    } else {
        c.weekdays.set();
    }
    bool have_date = false, have_time = false;
    for (; i < tokens.size(); ++i) {
        const std::string_view t = tokens[i];
        if (!have_date && !have_time && t.find('-') != std::string_view::npos) {
            const auto parts = split(t, '-');
            if (parts.size() != 3 && parts.size() != 2)
                return R::failure("date: '" + std::string(t) + "' is not YEAR-MONTH-DAY");
            // The index of the month: 1 in 2024-05-01 but 0 in 05-01, where every year is set
            // instead.
            const std::size_t m = parts.size() - 2;
            if (parts.size() == 3) {
                if (auto bad = component(parts[0], kFirstYear, kFirstYear + kYears - 1, kFirstYear,
                                         c.years, "year"))
                    return R::failure(*bad);
            } else {
                c.years.set();
            }
            if (auto bad = component(parts[m], 1, 12, 0, c.months, "month"))
                return R::failure(*bad);
            if (auto bad = component(parts[m + 1], 1, 31, 0, c.days, "day"))
                return R::failure(*bad);
            have_date = true;
        } else if (!have_time && t.find(':') != std::string_view::npos) {
            const auto parts = split(t, ':');
            if (parts.size() != 2 && parts.size() != 3)
                return R::failure("time: '" + std::string(t) + "' is not HOUR:MINUTE[:SECOND]");
            if (auto bad = component(parts[0], 0, 23, 0, c.hours, "hour")) return R::failure(*bad);
            if (auto bad = component(parts[1], 0, 59, 0, c.minutes, "minute"))
                return R::failure(*bad);
            if (parts.size() == 3) {
                if (auto bad = component(parts[2], 0, 59, 0, c.seconds, "second"))
                    return R::failure(*bad);
            } else {
                c.seconds.set(0);
            }
            have_time = true;
        } else {
            return R::failure("'" + std::string(t.substr(0, 40)) +
                              "' is no weekday, date or time where it stands");
        }
    }
    // Parts left out default to every day and to midnight, so "Mon" alone means each Monday at
    // 00:00:00.
    if (!have_date) {
        c.years.set();
        c.months.set();
        c.days.set();
    }
    if (!have_time) {
        c.hours.set(0);
        c.minutes.set(0);
        c.seconds.set(0);
    }
    return c;
}

// The result is strictly later than `after`, so passing in a run's own time yields the following
// run. It is nullopt when the search ends with no match, as for 30 February.
std::optional<std::time_t> next_run(const Calendar& c, std::time_t after) {
    std::tm start{};
    localtime_r(&after, &start);
    std::tm day = start;
    day.tm_hour = 12;  // noon: never in a daylight-saving change
    day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    for (int n = 0; n < kDaysSearched; ++n) {
        std::tm d = day;
        // mktime() carries the day past the end of the month, 31 January + 1 becoming 1 February,
        // and fills in the tm_wday tested below.
        d.tm_mday += n;
        std::mktime(&d);
        const int year = d.tm_year + 1900;
        if (year >= kFirstYear + kYears) return std::nullopt;
        if (year < kFirstYear || !c.years[static_cast<std::size_t>(year - kFirstYear)] ||
            !c.months[static_cast<std::size_t>(d.tm_mon + 1)] ||
            !c.days[static_cast<std::size_t>(d.tm_mday)] ||
            !c.weekdays[static_cast<std::size_t>(d.tm_wday)])
            continue;
        // On the first day, hours well before `after` cannot give a later time. A wall time
        // in a daylight-saving gap runs an hour on, so the earliest of the day is kept rather
        // than the first found, looking an hour past it.
        const int first_hour = n == 0 ? std::max(0, start.tm_hour - 2) : 0;
        // After a jump from 02:00 to 03:00, with `after` at 03:10, a run at 02:30 still comes at
        // 03:30; starting two hours back keeps hour 2 in the search.
        std::optional<std::time_t> best;
        int best_hour = 0;
        for (int h = first_hour; h < 24; ++h) {
            if (best && h > best_hour + 1) break;
            if (!c.hours[static_cast<std::size_t>(h)]) continue;
            for (int m = 0; m < 60; ++m) {
                if (!c.minutes[static_cast<std::size_t>(m)]) continue;
                for (int s = 0; s < 60; ++s) {
                    if (!c.seconds[static_cast<std::size_t>(s)]) continue;
                    std::tm wall = d;
                    wall.tm_hour = h;
                    wall.tm_min = m;
                    wall.tm_sec = s;
                    const std::time_t when = first_occurrence(wall);
                    if (when > after && (!best || when < *best)) {
                        // best_hour keeps the first hour that gave a time, even when a smaller
                        // time replaces it: from hour 9 the search still tries hour 10 and stops
                        // at 11.
                        if (!best) best_hour = h;
                        best = when;
                    }
                }
            }
        }
        // Still empty when the day's times are all at or before `after`: a daily run at 00:00,
        // asked for at 15:00, is found on the next day.
        if (best) return best;
    }
    return std::nullopt;
}

}  // namespace service
