// The playback model that every host with a real output shares: the editor on the virtual PC
// plays into a fake output whose clock the test moves, so a 14-second transfer runs in
// milliseconds.
#include "host/playback/card_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "host/keys/key_script.h"
#include "host/keys/script_keys.h"
#include "host/playback/progress_strip.h"
#include "host/recordings/wav_recorder.h"
#include "pc/pc.h"
#include "pc/sound_card.h"
#include "shell/editor_shell.h"
#include "support/harness.h"

namespace host::playback {
namespace {

constexpr int kLongestWaitMs = 50;
constexpr pc::KeyPair kEsc{0x01, 0x1B};

// An output that takes what is queued at its rate as the test's clock moves; it can be lost, stop
// taking samples, or refuse to open.
class FakeOutput final : public Output {
  public:
    bool open(unsigned rate_hz) override {
        ++opens;
        lost_ = refuse_open;
        stalled = false;
        rate_hz_ = rate_hz;
        return !lost_;
    }
    unsigned rate_hz() const override { return rate_hz_; }
    bool lost() override { return lost_; }
    std::uint64_t queue(std::span<const std::uint8_t> samples, int block) override {
        const std::uint64_t first = queued_;
        if (block > 1) ahead_at_queue.push_back(queued_ - taken());  // still to play before it
        queued_ += samples.size();
        blocks.push_back(block);
        queued_samples.insert(queued_samples.end(), samples.begin(), samples.end());
        return first;
    }
    std::uint64_t taken() override { return static_cast<std::uint64_t>(taken_); }
    void drop_queued() override {
        queued_ = taken();
        taken_ = static_cast<double>(queued_);
        drop_times_ms.push_back(now_ms);
    }
    void ramp_to_silence() override { ++ramps; }
    void wake_when_taken(std::uint64_t, bool) override {}

    // The clock moves by `ms`: a working output takes that much of what is queued.
    void play_for(double ms) {
        now_ms += ms;
        if (lost_ || stalled) return;
        taken_ = std::min(static_cast<double>(queued_), taken_ + ms * rate_hz_ / 1000);
    }
    void lose() { lost_ = true; }

    double now_ms = 0;
    bool stalled = false;
    bool refuse_open = false;
    int opens = 0;
    int ramps = 0;
    std::vector<int> blocks;  // the block number of each queue, in order
    // For blocks 2 to 12: how much of the block before was still to be taken when it came.
    std::vector<std::uint64_t> ahead_at_queue;
    std::vector<std::uint8_t> queued_samples;
    std::vector<double> drop_times_ms;

  private:
    unsigned rate_hz_ = 0;
    bool lost_ = false;
    std::uint64_t queued_ = 0;
    double taken_ = 0;
};

// The host loop: moves the clock, ends a wait early at a scheduled event (as a key wakes a real
// host) unless `wakes_early` is off, and checks on every wait that the card never runs ahead of
// the output.
class FakeHost final : public Waiter {
  public:
    struct Event {
        double at_ms;
        std::function<void(pc::Pc&)> run;
    };
    FakeHost(FakeOutput& output, WavRecorder& recording) : output_(output), recording_(recording) {}

    void wait(pc::Pc& pc, int timeout_ms) override {
        ++waits;
        double step = timeout_ms;
        if (!events.empty() && wakes_early)
            step = std::clamp(events.front().at_ms - output_.now_ms, 0.0, step);
        output_.play_for(step);
        while (!events.empty() && events.front().at_ms <= output_.now_ms) {
            const Event event = events.front();
            events.erase(events.begin());
            event.run(pc);
        }
        if (recording_.samples().size() >
            output_.taken() + host::playback::CardPlayer::run_ahead_samples(11025))
            ran_ahead = true;
        if (output_.now_ms > 600'000) throw pc::PowerOff{};  // the run would never end
    }
    double now_ms() override { return output_.now_ms; }

    std::vector<Event> events;  // in order of time
    bool wakes_early = true;
    bool ran_ahead = false;
    int waits = 0;

  private:
    FakeOutput& output_;
    WavRecorder& recording_;
};

// Untimed keys of a script. Ends the transfer whenever the program waits for a key, as every
// host does, and keeps what the player said about it; the run ends when no key is left.
class OutcomeKeys final : public pc::KeySource {
  public:
    OutcomeKeys(KeyScript script, CardPlayer& player)
        : script_(std::move(script)), player_(player) {}
    pc::KeyDue next_key_due() const override { return {std::nullopt, true}; }
    void take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) override {
        if (!waiting) return;
        if (const std::optional<TransferOutcome> outcome = player_.end_transfer())
            outcomes.push_back(*outcome);
        if (!script_.next_key_due().on_wait) throw pc::PowerOff{};
        script_.take_due_keys(pc, waiting, keys);
    }
    std::vector<TransferOutcome> outcomes;

  private:
    ScriptKeySource script_;
    CardPlayer& player_;
};

KeyScript script_of(std::string_view text) {
    auto parsed = parse_key_script(text);
    EXPECT_TRUE(std::holds_alternative<KeyScript>(parsed)) << text;
    return std::holds_alternative<KeyScript>(parsed) ? std::get<KeyScript>(parsed) : KeyScript{};
}

// The editor on the virtual PC, played by a card player into the fake output.
struct PlayedRun {
    FakeOutput output;
    WavRecorder recording;
    FakeHost host{output, recording};
    CardPlayer player{output, kDefaultDataSegment, kLongestWaitMs};
    std::unique_ptr<OutcomeKeys> keys;
    std::unique_ptr<pc::Pc> pc;

    explicit PlayedRun(std::string_view script, std::vector<FakeHost::Event> events = {}) {
        output.open(pc::kDspPowerOnRateHz);
        host.events = std::move(events);
        player.set_waiter(&host);
        player.record_to(&recording);
        keys = std::make_unique<OutcomeKeys>(script_of(script), player);
        pc::HostLinks links;
        links.keys = keys.get();
        links.audio = &player;
        links.pacer = &player;
        pc = std::make_unique<pc::Pc>(pc::PcConfig{}, links);
    }
    void go() {
        try {
            run_program(*pc, kDefaultDataSegment);
        } catch (const pc::PowerOff&) {
        }
    }
    bool screen_as(std::string_view headless_script) {
        testing_support::Harness reference(headless_script);
        return pc->video().page(0) == reference.pc().video().page(0);
    }
};

FakeHost::Event esc_at(double ms) {
    return {ms, [](pc::Pc& pc) { pc.press_key(kEsc); }};
}

std::uint64_t sum(const BlockLengths& plan) {
    return std::accumulate(plan.begin(), plan.end(), std::uint64_t{0});
}

// The card plays only as fast as the output takes its samples: the transfer lasts as long as
// its samples do at the rate, the card is never further ahead of the output than its lead at a
// block's end, and every sample the card
// played reached the output, in order, as the headless run records them.
TEST(CardPlayer, PacesTheCardByWhatTheOutputTakes) {
    PlayedRun run("\"Hi\" F8");
    run.go();
    const testing_support::Harness headless("\"Hi\" F8");
    ASSERT_EQ(run.recording.samples(), headless.wav().samples());
    EXPECT_EQ(run.output.queued_samples, headless.wav().samples());
    EXPECT_FALSE(run.host.ran_ahead);
    // Each block after the first was queued while the output still had some of the one before
    // to play, so that no device waits for it.
    ASSERT_EQ(run.output.ahead_at_queue.size(), static_cast<std::size_t>(kScreens - 1));
    for (const std::uint64_t ahead : run.output.ahead_at_queue) EXPECT_GT(ahead, 0u);
    const double audio_ms =
        1000.0 * static_cast<double>(headless.wav().samples().size()) / headless.wav().rate_hz();
    EXPECT_GE(run.output.now_ms, audio_ms);
    EXPECT_LE(run.output.now_ms, audio_ms + 12 * kLongestWaitMs);
    ASSERT_TRUE(run.player.last_stats());
    EXPECT_EQ(run.player.last_stats()->blocks, kScreens);
    EXPECT_EQ(run.player.last_stats()->samples, headless.wav().samples().size());
    // A block's wait ends at its end or at the longest wait: a 14-second transfer takes a few
    // hundred waits, not one per sample.
    EXPECT_LT(run.host.waits, 2 * static_cast<int>(audio_ms) / kLongestWaitMs);
}

// Each block goes to the output whole when it starts, numbered by the player 1 to 12 in every
// transfer; the progress shown names the block playing and counts down to the end.
TEST(CardPlayer, QueuesEachBlockWholeAndNumbersItsBlocks) {
    std::vector<TransferProgress> seen;
    std::vector<FakeHost::Event> looks;
    PlayedRun* run_ptr = nullptr;
    for (int ms = 10; ms < 40'000; ms += 250)
        looks.push_back({static_cast<double>(ms), [&](pc::Pc&) {
                             if (const auto now = run_ptr->player.progress()) seen.push_back(*now);
                         }});
    PlayedRun run("\"Hi\" F8 F8", std::move(looks));
    run_ptr = &run;
    run.go();
    std::vector<int> expected;
    for (int transfer = 0; transfer < 2; ++transfer)
        for (int block = 1; block <= kScreens; ++block) expected.push_back(block);
    EXPECT_EQ(run.output.blocks, expected);
    ASSERT_FALSE(seen.empty());
    const BlockLengths plan =
        block_lengths(data_area_at(run.pc->memory(), kDefaultDataSegment).CHAR_BUF);
    const double total_s = static_cast<double>(sum(plan)) / 11025;
    EXPECT_NEAR(seen.front().left_s, total_s, 0.3);
    EXPECT_NEAR(seen.front().total_s, total_s, 1e-9);
    EXPECT_EQ(seen.front().block, 1);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].left_s > seen[i - 1].left_s) {  // the second transfer began
            EXPECT_EQ(seen[i].block, 1);
            continue;
        }
        EXPECT_GE(seen[i].block, seen[i - 1].block);
    }
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](auto& p) { return p.block == 12; }));
    ASSERT_EQ(run.keys->outcomes.size(), 2u);
    for (const TransferOutcome& outcome : run.keys->outcomes) {
        EXPECT_TRUE(outcome.sent);
        EXPECT_EQ(outcome.block, kScreens);
        EXPECT_FALSE(outcome.output_lost);
    }
}

// Esc anywhere in a transfer halts the card and drops what the output has not taken within the
// longest wait, also from a host that never ends a wait early; the transfer ends as aborted at
// the block that played, the screen as after Esc headless, and the speaker's going off ramps the
// output to silence.
TEST(CardPlayer, EscAbortsWithinTheBudgetAtTheBlockPlaying) {
    const BlockLengths plan = block_lengths(testing_support::Harness("\"Hi\"").d().CHAR_BUF);
    const auto block_at = [&](double ms) {
        std::uint64_t samples = static_cast<std::uint64_t>(ms * 11.025), block = 1;
        for (const std::uint32_t length : plan) {
            if (samples < length) break;
            samples -= length;
            ++block;
        }
        return static_cast<int>(block);
    };
    for (const bool wakes_early : {true, false}) {
        for (const double esc_ms : {30.0, 1234.0, 7000.0, 13000.0}) {
            SCOPED_TRACE(testing::Message()
                         << "Esc at " << esc_ms << " ms, wakes early " << wakes_early);
            PlayedRun run("\"Hi\" F8", {esc_at(esc_ms)});
            run.host.wakes_early = wakes_early;
            run.go();
            ASSERT_FALSE(run.output.drop_times_ms.empty());
            const double dropped = run.output.drop_times_ms.back();
            EXPECT_GE(dropped, esc_ms);
            EXPECT_LE(dropped, esc_ms + kLongestWaitMs);
            ASSERT_EQ(run.keys->outcomes.size(), 1u);
            const TransferOutcome outcome = run.keys->outcomes[0];
            EXPECT_FALSE(outcome.sent);
            EXPECT_FALSE(outcome.output_lost);
            // A host that does not wake for the key sees it at the end of its wait.
            EXPECT_GE(outcome.block, block_at(esc_ms));
            EXPECT_LE(outcome.block, block_at(esc_ms + kLongestWaitMs));
            EXPECT_EQ(strip_outcome_text(outcome),
                      "ABORTED AT BLOCK " + std::to_string(outcome.block) + " OF 12");
            EXPECT_GE(run.output.ramps, 1);
            EXPECT_TRUE(run.screen_as("\"Hi\" F8 @0.5 Esc"));
        }
    }
}

// How a transfer ended shows on the strip until the next key; with no transfer there is no
// outcome, and the strip is blank.
TEST(CardPlayer, OutcomeShowsOnTheStripUntilTheNextKey) {
    PlayedRun run("\"Hi\" F8");
    run.go();
    EXPECT_EQ(run.keys->outcomes.size(), 1u);
    EXPECT_EQ(run.player.strip(), draw_outcome_strip({.sent = true, .block = kScreens}));
    EXPECT_EQ(strip_outcome_text({.sent = true, .block = kScreens}), "SENT");
    EXPECT_TRUE(run.player.forget_outcome());
    EXPECT_EQ(run.player.strip(), draw_progress_strip(std::nullopt));
    EXPECT_FALSE(run.player.forget_outcome());
    EXPECT_FALSE(run.player.end_transfer()) << "no transfer ran since";
}

// An output that goes away, stops taking samples, or cannot be opened ends the transfer as
// aborted, without a key: the program is told Esc, the outcome says the output was lost and
// which blocks were sent whole, and the editor goes on. The next F8 opens the output again and,
// with the output back, sends the message whole.
TEST(CardPlayer, LostOutputAbortsTheTransferAndTheNextOneTriesAgain) {
    struct Case {
        const char* name;
        double at_ms;
        std::function<void(FakeOutput&)> fault;
        double budget_ms;  // from the fault to the abort
        int block;
    };
    const Case cases[] = {
        {"lost in block 1", 300, [](FakeOutput& o) { o.lose(); }, kLongestWaitMs, 1},
        {"lost in block 5", 5300, [](FakeOutput& o) { o.lose(); }, kLongestWaitMs, 5},
        {"stalls in block 3", 3000, [](FakeOutput& o) { o.stalled = true; },
         CardPlayer::kStalledAfterMs + kLongestWaitMs, 3},
        {"stalls before its first sample", 0.001, [](FakeOutput& o) { o.stalled = true; },
         CardPlayer::kStartAllowanceMs + kLongestWaitMs, 1},
        {"cannot open again after a loss", 300,
         [](FakeOutput& o) {
             o.lose();
             o.refuse_open = true;
         },
         kLongestWaitMs, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayedRun* run_ptr = nullptr;
        PlayedRun run("\"Hi\" F8 F8", {{c.at_ms, [&](pc::Pc&) { c.fault(run_ptr->output); }}});
        run_ptr = &run;
        run.go();
        ASSERT_GE(run.keys->outcomes.size(), 1u);
        const TransferOutcome lost = run.keys->outcomes[0];
        EXPECT_FALSE(lost.sent);
        EXPECT_TRUE(lost.output_lost);
        EXPECT_EQ(lost.block, c.block);
        ASSERT_FALSE(run.output.drop_times_ms.empty());
        const double first_drop_after =
            *std::find_if(run.output.drop_times_ms.begin(), run.output.drop_times_ms.end(),
                          [&](double t) { return t >= c.at_ms; });
        EXPECT_LE(first_drop_after - c.at_ms, c.budget_ms);
        EXPECT_NE(strip_outcome_text(lost).find(c.block == 1 ? "NO BLOCK SENT" : "SENT"),
                  std::string::npos)
            << strip_outcome_text(lost);
        EXPECT_EQ(run.output.opens, 2) << "the second F8 opens the output again";
        ASSERT_EQ(run.keys->outcomes.size(), 2u);
        const TransferOutcome again = run.keys->outcomes[1];
        if (run.output.refuse_open) {
            EXPECT_TRUE(again.output_lost);
            EXPECT_EQ(again.block, 1);
        } else {
            EXPECT_TRUE(again.sent);
            EXPECT_FALSE(again.output_lost);
        }
        EXPECT_TRUE(
            run.screen_as(run.output.refuse_open ? "\"Hi\" F8 @0.5 Esc" : "\"Hi\" F8 @0.5 Esc F8"));
    }
}

TEST(CardPlayer, StripSaysWhichBlocksWereSentWhenTheOutputWasLost) {
    EXPECT_EQ(strip_outcome_text({.sent = false, .block = 1, .output_lost = true}),
              "NO SOUND OUTPUT - ABORTED AT BLOCK 1 OF 12, NO BLOCK SENT");
    EXPECT_EQ(strip_outcome_text({.sent = false, .block = 2, .output_lost = true}),
              "NO SOUND OUTPUT - ABORTED AT BLOCK 2 OF 12, BLOCK 1 SENT");
    EXPECT_EQ(strip_outcome_text({.sent = false, .block = 12, .output_lost = true}),
              "NO SOUND OUTPUT - ABORTED AT BLOCK 12 OF 12, BLOCKS 1-11 SENT");
}

TEST(ProgressStrip, TextAndBar) {
    const TransferProgress progress{.block = 3, .blocks = 12, .left_s = 9.2, .total_s = 14.3};
    EXPECT_EQ(strip_block_text(progress), "BLOCK  3 OF 12");
    EXPECT_EQ(strip_time_text(progress), "0:10 LEFT");  // rounded up: never 0:00 while playing
    EXPECT_EQ(strip_time_text({.left_s = 75}), "1:15 LEFT");
    const std::vector<std::uint8_t> strip = draw_progress_strip(progress);
    const auto at = [&](int x, int y) { return strip[static_cast<std::size_t>(y) * 640 + x]; };
    EXPECT_EQ(at(0, 0), 1);      // blue ground
    EXPECT_EQ(at(140, 10), 14);  // the bar's done part, yellow, from the left
    EXPECT_EQ(at(520, 10), 8);   // the part to go, grey
    const std::vector<std::uint8_t> idle = draw_progress_strip(std::nullopt);
    EXPECT_TRUE(std::all_of(idle.begin(), idle.end(), [](std::uint8_t c) { return c == 0; }));
}

}  // namespace
}  // namespace host::playback
