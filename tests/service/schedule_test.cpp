// Schedules in local time, driven by a clock the test sets: calendar expressions as systemd
// timers write them, their next runs across the daylight-saving changes of a zone that has
// them, and the scheduler's runs queued once each, missed runs said and caught up on request.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <set>

#include "service/calendar.h"
#include "service/scheduler.h"
#include "support/test_files.h"

namespace {

using service::next_run;
using service::parse_calendar;

// Local time in `zone` for the test's length.
class InZone {
  public:
    explicit InZone(const char* zone) {
        if (const char* old = getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

std::time_t local_time(int y, int mo, int d, int h, int mi, int s = 0, int dst = -1) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = dst;
    return std::mktime(&tm);
}

std::string wall(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%a %Y-%m-%d %H:%M:%S %Z", &tm);
    return text;
}

// Every run of `calendar` in (from, to].
std::vector<std::time_t> runs(const std::string& calendar, std::time_t from, std::time_t to) {
    const auto c = parse_calendar(calendar);
    EXPECT_TRUE(c) << calendar << ": " << c.error();
    std::vector<std::time_t> out;
    for (auto t = next_run(*c, from); t && *t <= to; t = next_run(*c, *t)) out.push_back(*t);
    return out;
}

TEST(Calendar, ReadsTheFormsOfSystemdTimersAndNamesWhatIsWrong) {
    for (const char* good :
         {"Mon..Fri 09:00", "*-*-* 18:30", "hourly", "*:0/15", "daily", "Sat,Sun 10:00:30",
          "2027-12-24 17:00", "weekly", "monthly", "*-*-01 06:00", "Monday *-*-* 07:45", "yearly"})
        EXPECT_TRUE(parse_calendar(good)) << good << ": " << parse_calendar(good).error();
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"", "empty"},
        {"Moonday 09:00", "no weekday"},
        {"25:00", "hour"},
        {"*:61", "minute"},
        {"*:0/0", "repetition"},
        {"*-13-01", "month"},
        {"09:00 tomorrow", "tomorrow"},
        {"5..3:00", "range"},
    };
    for (const auto& [text, part] : bad) {
        const auto c = parse_calendar(text);
        ASSERT_FALSE(c) << text;
        EXPECT_NE(c.error().find(part), std::string::npos) << text << ": " << c.error();
    }
}

TEST(Calendar, NextRunsInLocalTime) {
    InZone zone("Europe/Berlin");
    const std::time_t friday_10 = local_time(2027, 1, 8, 10, 0);
    const struct {
        const char* calendar;
        std::time_t after;
        std::time_t next;
    } cases[] = {
        {"Mon..Fri 09:00", friday_10, local_time(2027, 1, 11, 9, 0)},
        {"*-*-* 18:30", friday_10, local_time(2027, 1, 8, 18, 30)},
        {"hourly", friday_10, local_time(2027, 1, 8, 11, 0)},
        {"*:0/15", friday_10 + 1, local_time(2027, 1, 8, 10, 15)},
        {"*:0/15", friday_10 - 1, friday_10},
        {"Sat,Sun 10:00", friday_10, local_time(2027, 1, 9, 10, 0)},
        {"*-02-29 12:00", friday_10, local_time(2028, 2, 29, 12, 0)},
    };
    for (const auto& c : cases) {
        const auto next = next_run(*parse_calendar(c.calendar), c.after);
        ASSERT_TRUE(next) << c.calendar;
        EXPECT_EQ(wall(*next), wall(c.next)) << c.calendar;
    }
    EXPECT_FALSE(next_run(*parse_calendar("2020-01-01 10:00"), friday_10));  // passed
}

TEST(Calendar, DaylightSavingChangesLoseAndDoubleNoRun) {
    InZone zone("Europe/Berlin");
    // 28 March 2027: 02:00 CET becomes 03:00 CEST. 31 October 2027: 03:00 CEST becomes 02:00 CET.
    const std::time_t spring_from = local_time(2027, 3, 27, 12, 0);
    const std::time_t spring_to = local_time(2027, 3, 29, 12, 0);
    const auto hourly = runs("hourly", spring_from, spring_to);
    EXPECT_EQ(hourly.size(), 47u);  // 48 wall hours, one of them skipped by the clock
    EXPECT_EQ(std::set<std::time_t>(hourly.begin(), hourly.end()).size(), hourly.size());
    const auto at_0230 = runs("*-*-* 02:30", spring_from, spring_to);
    ASSERT_EQ(at_0230.size(), 2u);  // the skipped 02:30 runs once the clock is past it
    EXPECT_EQ(wall(at_0230[0]), "Sun 2027-03-28 03:30:00 CEST");
    const auto daily_9 = runs("*-*-* 09:00", spring_from, spring_to);
    EXPECT_EQ(daily_9.size(), 2u);

    const std::time_t autumn_from = local_time(2027, 10, 30, 12, 0);
    const std::time_t autumn_to = local_time(2027, 11, 1, 12, 0);
    const auto autumn_hourly = runs("hourly", autumn_from, autumn_to);
    // 48 wall hours; 02:00 comes twice and runs once, at its first.
    EXPECT_EQ(autumn_hourly.size(), 48u);
    const auto at_0230_autumn = runs("*-*-* 02:30", autumn_from, autumn_to);
    ASSERT_EQ(at_0230_autumn.size(), 2u);
    EXPECT_EQ(wall(at_0230_autumn[0]), "Sun 2027-10-31 02:30:00 CEST");
    const auto quarters = runs("*:0/15", autumn_from, autumn_to);
    EXPECT_EQ(quarters.size(), 48u * 4);
}

// A scheduler over a fresh store, with a queue that plays into a WAV folder but is never
// started: what a tick queues stays in the queue to be counted.
class SchedulerFixture : public ::testing::Test {
  protected:
    SchedulerFixture()
        : store_(dir_.path("sign.db")),
          player_({"", std::nullopt}),
          queue_(store_, player_),
          scheduler_(store_, queue_) {
        store_.put_library_item("OPEN", message::format_message(message::blank_message()));
    }
    std::vector<service::QueueEntry> queued() { return queue_.entries(1000, false); }

    testing_support::TempDir dir_;
    service::Store store_;
    service::Player player_;
    service::SignQueue queue_;
    service::Scheduler scheduler_;
};

TEST_F(SchedulerFixture, QueuesEachRunOnceAcrossTheChangesWithTheClockTheTestSets) {
    InZone zone("Europe/Berlin");
    const std::time_t start = local_time(2027, 10, 30, 22, 0);
    ASSERT_EQ(std::get<bool>(scheduler_.put(
                  "NIGHT", {{"calendar", "*:0/30"}, {"play", {{"name", "OPEN"}}}}, start)),
              true);
    scheduler_.tick(start);  // the first tick: nothing missed
    for (std::time_t t = start; t <= start + 8 * 3600; t += 5 * 60) {
        scheduler_.tick(t);
        scheduler_.tick(t);  // twice at one moment: nothing more
    }
    const auto entries = queued();
    // Eight hours from 22:00 CEST to 05:00 CET hold 16 half hours; 02:00 and 02:30 come twice
    // as the clocks go back and run once each.
    EXPECT_EQ(entries.size(), 16u - 2u);
    std::set<std::string> keys;
    for (const auto& e : entries) keys.insert(e.key);
    EXPECT_EQ(keys.size(), entries.size());
    const nlohmann::json state = scheduler_.state(start + 8 * 3600);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0]["next"], "2027-10-31T05:30:00+01:00");
}

TEST_F(SchedulerFixture, ARunMissedWhileDownIsSaidAndPlayedLateOnlyWhenAsked) {
    InZone zone("UTC");
    const std::time_t put_at = local_time(2027, 1, 4, 8, 0);
    scheduler_.put("MORNING", {{"calendar", "*-*-* 09:00"}, {"play", {{"name", "OPEN"}}}}, put_at);
    scheduler_.put("LATE",
                   {{"calendar", "*-*-* 09:00"}, {"play", {{"name", "OPEN"}}}, {"catch_up", true}},
                   put_at);
    // The service was down from 08:00 to 10:00: its first tick is at 10:00.
    scheduler_.tick(local_time(2027, 1, 4, 10, 0));
    const auto entries = queued();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sender, "schedule:LATE");
    for (const auto& s : scheduler_.state(local_time(2027, 1, 4, 10, 0))) {
        EXPECT_EQ(s["missed"], "2027-01-04T09:00:00Z") << s.dump();
        EXPECT_EQ(s["next"], "2027-01-05T09:00:00+00:00");
    }
}

TEST_F(SchedulerFixture, RefusesABadScheduleWithTheField) {
    const std::time_t now = 1'800'000'000;
    const std::vector<std::pair<nlohmann::json, std::string>> cases = {
        {{{"calendar", "Mon..Fri 25:00"}, {"play", {{"name", "OPEN"}}}}, "calendar"},
        {{{"calendar", "hourly"}}, "play"},
        {{{"calendar", "hourly"}, {"play", {{"nme", "OPEN"}}}}, "play.nme"},
        {{{"calendar", "hourly"}, {"play", {{"name", "OPEN"}}}, {"when", 1}}, "when"},
        {{{"calendar", "hourly"}, {"play", {{"name", "OPEN"}}}, {"catch_up", "yes"}}, "catch_up"},
    };
    for (const auto& [body, field] : cases) {
        auto put = scheduler_.put("S", body, now);
        ASSERT_TRUE(std::holds_alternative<service::FieldError>(put)) << body.dump();
        EXPECT_EQ(std::get<service::FieldError>(put).field, field) << body.dump();
    }
    EXPECT_TRUE(std::holds_alternative<service::FieldError>(
        scheduler_.put("a/b", {{"calendar", "hourly"}, {"play", {{"name", "OPEN"}}}}, now)));
    EXPECT_TRUE(store_.schedules().empty());
}

}  // namespace
