// quelm --headless --play through SDL's dummy output (real time, no sound server): what a script
// does to the exit status. The real sound path is tested in real_audio_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "support/test_files.h"

namespace {

using testing_support::quoted;
using testing_support::run_command;

TEST(HeadlessPlay, TheExitStatusSaysWhetherEveryTransferWasSentWhole) {
    struct Case {
        std::string keys;
        int status;
        std::string said;  // on standard error
    } cases[] = {
        {"\"no transfer\"", 0, ""},
        {"F8 @1 Esc", 1, "transfer 1 was not sent whole: it was aborted (Esc) in block 1 of 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const auto r = run_command("echo '" + c.keys + "' | SDL_AUDIODRIVER=dummy " +
                                   quoted(QUELM_BINARY) + " --headless --keys - --play");
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.said.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    const auto no_card = run_command(quoted(QUELM_BINARY) + " --headless --play --sound-card none");
    EXPECT_EQ(no_card.status, 2);
    EXPECT_NE(no_card.err.find("--play needs the sound card"), std::string::npos) << no_card.err;
    const auto window = run_command(quoted(QUELM_BINARY) + " --play");
    EXPECT_EQ(window.status, 2);
    EXPECT_NE(window.err.find("--play needs --headless"), std::string::npos) << window.err;
}

}  // namespace
