// The queue and its play path through the real editor: what the service plays into its WAV
// folder is the headless editor's own transfer, byte for byte; plays are checked at once,
// played in order, once per idempotency key, and a run killed mid-play settles on restart.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "message/message_file.h"
#include "service/play_request.h"
#include "service/sign_queue.h"
#include "support/programs.h"
#include "support/test_files.h"

namespace {

using testing_support::quoted;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::TempDir;

// A queue over a fresh store with a WAV folder, and a wait for the outcomes it tells.
class QueueFixture : public ::testing::Test {
  protected:
    // Members are built in declaration order, so made_folder_ stands before player_ only to have
    // the WAV folder on disk by the time the player is given its path. The subscription is made
    // here and each test calls start() itself, so no event of a running queue can come before the
    // listener.
    QueueFixture()
        : made_folder_(std::filesystem::create_directory(dir_.path("wav"))),
          store_(dir_.path("sign.db")),
          player_({dir_.path("wav"), std::nullopt}),
          queue_(store_, player_) {
        // ended_ and blocks_ are written under the mutex that wait_for_outcomes holds while it
        // checks its condition, so an outcome told between the check and the sleep still wakes it.
        queue_.subscribe([this](const service::Event& e) {
            std::lock_guard lock(mutex_);
            if (e.type == "outcome") ended_.push_back(e.data["id"].get<std::int64_t>());
            if (e.type == "block") blocks_.push_back(e.data["block"].get<int>());
            changed_.notify_all();
        });
    }

    // A refusal is recorded as a test failure and gives the id 0, and the test goes on. The
    // FieldError is read only when the expectation fails, as gtest evaluates the streamed message
    // then; on an accepted play std::get would throw.
    std::int64_t submit(const nlohmann::json& body, const std::string& key = "") {
        auto submitted = queue_.submit(body, "test", key);
        const auto* ok = std::get_if<service::SignQueue::Submitted>(&submitted);
        EXPECT_TRUE(ok) << std::get<service::FieldError>(submitted).field << ": "
                        << std::get<service::FieldError>(submitted).reason;
        return ok ? ok->id : 0;
    }

    // The count is of all outcomes since the fixture was made, not since the call. More than count
    // also ends the wait, so a test that forbids extra plays must compare ended_ itself.
    bool wait_for_outcomes(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return ended_.size() >= count; });
    }

    // Keep this order. queue_ comes last and is destroyed first, while the store, the player and
    // the mutex, condition variable and vectors its callback uses still exist.
    TempDir dir_;
    bool made_folder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int64_t> ended_;
    std::vector<int> blocks_;
    service::Store store_;
    service::Player player_;
    service::SignQueue queue_;
};

TEST_F(QueueFixture, PlaysTheHeadlessEditorsOwnTransferIntoTheWavFolder) {
    queue_.start();
    const std::int64_t id =
        submit({{"runs", {{{"font", 2}, {"text", "OPEN "}}, {{"font", 5}, {"text", "9-5"}}}}});
    ASSERT_TRUE(wait_for_outcomes(1));
    const auto entry = queue_.entry(id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->state, "sent") << entry->outcome.dump();
    EXPECT_EQ(entry->outcome["block"], 12);
    // One event for each block, in rising order and without repeats, up to the 12 that the outcome
    // reports.
    EXPECT_EQ(blocks_, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // The same message typed into quelm --headless and sent with F8.
    const std::string keys = dir_.path("open.keys");
    // F2 and F5 stand for the fonts 2 and 5 of the runs above, and the space after OPEN is kept
    // inside the quotes. The temporary stream closes at the end of this statement, so the keys are
    // on disk before the editor starts.
    std::ofstream(keys) << "F2 \"OPEN \" F5 \"9-5\" F8\n";
    const auto r = run_command(std::string(QUELM_BINARY) + " --headless --keys " + quoted(keys) +
                               " --wav " + quoted(dir_.path("headless.wav")));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string played = read_file(entry->outcome["wav"].get<std::string>());
    // Two empty or cut-off files would also compare equal, so the size is checked first.
    EXPECT_GT(played.size(), 100000u);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print both WAVs into the test log.
    EXPECT_TRUE(played == read_file(dir_.path("headless.wav")));
}

// The queue is never started here: each refusal must come from submit() itself and not from a
// later attempt to play.
TEST_F(QueueFixture, RefusesWhatCannotBePlayedAtOnceWithTheFieldAndTheReason) {
    struct Case {
        nlohmann::json body;
        std::string field;
        std::string reason_part;
    };
    // Runs are counted from 0, so a fault in the second run is reported as runs[1].text. A fault
    // of the body as a whole, such as two kinds of content at once or an array in place of an
    // object, names no field.
    const std::vector<Case> cases = {
        {{{"runs", {{{"font", 1}, {"text", std::string(120, 'W')}}}}},
         "runs[0].text",
         "does not fit"},
        {{{"runs", {{{"font", 1}, {"text", "OK"}}, {{"font", 3}, {"text", "\xF0\x9F\x98\x80"}}}}},
         "runs[1].text",
         "no glyph"},
        {{{"runs", {{{"font", 7}, {"text", "A"}}}}}, "runs[0].font", "1 to 6"},
        {{{"runs", {{{"font", 1}, {"text", "{time:%H"}}}}}, "runs[0].text", "no '}'"},
        {{{"runs", {{{"font", 1}, {"text", "{moon}"}}}}}, "runs[0].text", "unknown live field"},
        {{{"runs", {{{"font", 1}, {"text", "A"}, {"colour", 2}}}}},
         "runs[0].colour",
         "not a field"},
        {{{"name", "../etc/passwd"}}, "name", "starts with '.'"},
        {{{"name", "a/b"}}, "name", "may hold only"},
        {{{"name", "NOPE"}}, "name", "no message of that name"},
        {{{"message", "QUELM MESSAGE 1\nnot a message\n"}}, "message", "message:"},
        {{{"picture", "!!!"}}, "picture", "base64"},
        {{{"name", "A"}, {"runs", {{{"font", 1}, {"text", "x"}}}}}, "", "only one"},
        {{{"volume", 11}}, "volume", "not a field"},
        {nlohmann::json::array(), "", "JSON object"},
    };
    for (const Case& c : cases) {
        auto submitted = queue_.submit(c.body, "test");
        const auto* bad = std::get_if<service::FieldError>(&submitted);
        ASSERT_TRUE(bad) << c.body.dump();
        EXPECT_EQ(bad->field, c.field) << c.body.dump();
        EXPECT_NE(bad->reason.find(c.reason_part), std::string::npos) << bad->reason;
    }
    EXPECT_TRUE(queue_.entries(100, false).empty());  // nothing stored
}

// A letter that has a base in the font is accepted with a warning, unlike the emoji in the
// refusals above, which has no glyph to fall back on.
TEST_F(QueueFixture, ALetterWithAMarkIsTypedAsItsBaseWithAWarning) {
    auto submitted = queue_.submit({{"runs", {{{"font", 1}, {"text", "CAFÉ"}}}}}, "test");
    const auto* ok = std::get_if<service::SignQueue::Submitted>(&submitted);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->warnings.size(), 1u);
    EXPECT_NE(ok->warnings[0].find("É typed as E"), std::string::npos) << ok->warnings[0];
}

TEST_F(QueueFixture, PlaysInOrderAndOncePerIdempotencyKey) {
    // The item must be stored before the plays are submitted, as an unknown name is refused at
    // submit time.
    store_.put_library_item("OPEN", message::format_message(message::blank_message()));
    std::vector<std::int64_t> ids;
    // All five are queued under the keys k0 to k4 before the queue starts, so the order of play
    // cannot depend on how fast they were submitted.
    for (int i = 0; i < 5; ++i) ids.push_back(submit({{"name", "OPEN"}}, "k" + std::to_string(i)));
    EXPECT_EQ(submit({{"name", "OPEN"}}, "k2"), ids[2]);  // the same key: the same play
    // The key may also stand in the body, where it finds the same play as one given beside it.
    EXPECT_EQ(submit({{"name", "OPEN"}, {"key", "k3"}}), ids[3]);
    queue_.start();
    ASSERT_TRUE(wait_for_outcomes(5));
    // Equal lists prove both the order and that neither repeated key led to a sixth play.
    EXPECT_EQ(ended_, ids);
    EXPECT_EQ(queue_.entries(100, false).size(), 5u);
}

TEST_F(QueueFixture, APlayCutOffByTheEndOfTheServiceIsSettledOnRestart) {
    store_.put_library_item("OPEN", message::format_message(message::blank_message()));
    const std::int64_t unwritten = submit({{"name", "OPEN"}});
    const std::int64_t written = submit({{"name", "OPEN"}});
    // As a killed run leaves them: both playing, the second one's WAV in place.
    ASSERT_TRUE(store_.start_next());
    // Two calls take both plays out of waiting, though no queue is running that could end them.
    ASSERT_TRUE(store_.start_next());
    // Four bytes are enough here: the play counts as done because its WAV is there under its final
    // path, not because of the sound in it.
    std::ofstream(player_.wav_path(written)) << "RIFF";
    queue_.start();
    // Just one outcome is awaited, as the play with a WAV is settled without being played or told
    // to the listener again.
    ASSERT_TRUE(wait_for_outcomes(1));
    EXPECT_EQ(ended_, std::vector<std::int64_t>{unwritten});  // played again, once
    EXPECT_EQ(queue_.entry(written)->state, "sent");
    EXPECT_EQ(queue_.entry(written)->outcome["recovered"], true);
    EXPECT_EQ(queue_.entry(unwritten)->state, "sent");
}

}  // namespace
