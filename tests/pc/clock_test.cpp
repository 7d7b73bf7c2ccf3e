// The clock alone: sample ticks, jumps to key times, and times between two ticks.
#include "pc/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using pc::Clock;
using pc::ClockTime;
using pc::kAttosecondsPerSecond;

constexpr unsigned kRate = 11025;
constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

TEST(Clock, TicksAreSamplesAtTheCardsRate) {
    Clock clock;
    EXPECT_EQ(clock.now(), ClockTime{});
    clock.advance_samples(kRate * 3 + kRate / 5, kRate);
    EXPECT_EQ(clock.now(), (ClockTime{3, kAttosecondsPerSecond / 5}));
    EXPECT_TRUE(clock.reached({3, kAttosecondsPerSecond / 5}));
    EXPECT_FALSE(clock.reached({3, kAttosecondsPerSecond / 5 + 1}));
    clock.advance_samples(5, 0);  // no rate: nothing played
    EXPECT_EQ(clock.now(), (ClockTime{3, kAttosecondsPerSecond / 5}));
}

// A time between two ticks is reached on the later one; a time on a tick, on that tick.
TEST(Clock, ATimeBetweenTwoTicksComesWithTheLaterOne) {
    const struct {
        ClockTime time;
        std::uint64_t samples;
    } cases[] = {
        {{0, 0}, 0},
        {{0, 1}, 1},
        {{1, 0}, kRate},
        {{1, 1}, kRate + 1},
        {{0, kAttosecondsPerSecond / 2}, 5513},  // 5512.5 ticks
        {{0, 90'702'947'845'804}, 1},            // just before 1 / 11025 s
        {{0, 90'702'947'845'805}, 2},            // just after it
        {{2'000'000'000'000'000, 0}, kMost},     // beyond a count: as many as it holds
        {{kMost, kAttosecondsPerSecond - 1}, kMost},
    };
    for (const auto& c : cases) {
        Clock clock;
        EXPECT_EQ(clock.samples_until(c.time, kRate), c.samples)
            << c.time.seconds << " s " << c.time.attoseconds << " as";
        if (c.samples == kMost) continue;
        clock.advance_samples(c.samples ? c.samples - 1 : 0, kRate);
        EXPECT_EQ(clock.reached(c.time), c.samples == 0);
        clock.advance_samples(c.samples ? 1 : 0, kRate);
        EXPECT_TRUE(clock.reached(c.time));
        EXPECT_EQ(clock.samples_until(c.time, kRate), 0u);
    }
}

TEST(Clock, JumpsGoForwardOnlyAndTicksCountOnFromThere) {
    Clock clock;
    clock.jump_to({2'000'000'000'000'000, 0});
    EXPECT_EQ(clock.now(), (ClockTime{2'000'000'000'000'000, 0}));
    clock.jump_to({5, 0});  // behind: stays
    EXPECT_EQ(clock.now(), (ClockTime{2'000'000'000'000'000, 0}));
    clock.advance_samples(kRate, kRate);  // one second on
    EXPECT_EQ(clock.now(), (ClockTime{2'000'000'000'000'001, 0}));
    EXPECT_EQ(clock.samples_until({2'000'000'000'000'002, 0}, kRate), kRate);
    // A jump to a time the clock already passed between two ticks leaves it on its tick.
    Clock ticking;
    ticking.advance_samples(2, kRate);
    ticking.jump_to({0, 90'702'947'845'805});
    EXPECT_EQ(ticking.samples_until({0, 181'405'895'691'609}, kRate),
              0u);  // just before 2 / 11025 s
}

TEST(Clock, ANewRateCountsFromNow) {
    Clock clock;
    clock.advance_samples(kRate, kRate);
    clock.advance_samples(4000, 8000);
    EXPECT_EQ(clock.now(), (ClockTime{1, kAttosecondsPerSecond / 2}));
    EXPECT_EQ(clock.samples_until({2, 0}, 8000), 4000u);
    EXPECT_EQ(clock.samples_until({2, 0}, kRate), kRate / 2 + 1);  // 5512.5 ticks from now
}

TEST(Clock, LaterByMilliseconds) {
    EXPECT_EQ(pc::later_by_ms({1, kAttosecondsPerSecond / 2}, 1500), (ClockTime{3, 0}));
    EXPECT_EQ(pc::later_by_ms({}, 1), (ClockTime{0, kAttosecondsPerSecond / 1000}));
}

}  // namespace
