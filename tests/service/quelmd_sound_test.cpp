// quelmd playing through a real sound server (a private PulseAudio) as well as its WAV folder:
// DELETE aborts a play with the editor's Esc, and a sound server that goes away mid-play keeps
// the play waiting at the head of the queue, says so in the state, and plays it whole once the
// server is back, heard whole by the receiver through the server's monitor (--confirm).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/process.h"
#include "support/pulse_server.h"
#include "support/running_service.h"

namespace {

using nlohmann::json;
using testing_support::eventually;
using testing_support::PulseServer;
using testing_support::RunningService;

json get(const RunningService& s, const std::string& path) {
    return json::parse(s.curl("", path).out, nullptr, false);
}

std::int64_t post_play(const RunningService& s, const std::string& text) {
    const json a = json::parse(
        s.curl("-X POST -d '{\"runs\": [{\"font\": 2, \"text\": \"" + text + "\"}]}'", "/play").out,
        nullptr, false);
    return a.value("id", std::int64_t{0});
}

TEST(QuelmdSoundServer, AbortsWithEscAndWaitsOutALostOutput) {
    if (const std::string missing = PulseServer::missing_programs(); !missing.empty())
        GTEST_SKIP() << missing;
    PulseServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    RunningService s({"--output-device", "default", "--confirm", server.monitor()});
    auto env = server.environment();
    env["SDL_AUDIODRIVER"] = "pulseaudio";
    s.set_environment(env);
    ASSERT_TRUE(s.start()) << s.output();
    const auto block_of = [&](std::int64_t id) {
        const json st = get(s, "/status")["queue"];
        return st["playing"] == id ? st.value("block", 0) : 0;
    };

    const std::int64_t aborted = post_play(s, "ABORT");
    ASSERT_GT(aborted, 0);
    ASSERT_TRUE(eventually([&] { return block_of(aborted) >= 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(
        s.curl("-X DELETE -o /dev/null -w '%{http_code}'", "/queue/" + std::to_string(aborted)).out,
        "202");
    ASSERT_TRUE(eventually(
        [&] { return get(s, "/queue/" + std::to_string(aborted))["state"] == "aborted"; },
        std::chrono::seconds(10)));
    EXPECT_LT(get(s, "/queue/" + std::to_string(aborted))["outcome"]["block"], 12);

    const std::int64_t lost = post_play(s, "LOST");
    ASSERT_TRUE(eventually([&] { return block_of(lost) >= 2; }, std::chrono::seconds(20)));
    server.kill_server();
    ASSERT_TRUE(eventually([&] { return get(s, "/status")["queue"]["state"] == "output lost"; },
                           std::chrono::seconds(10)))
        << get(s, "/status").dump();
    EXPECT_EQ(get(s, "/queue/" + std::to_string(lost))["state"], "queued");
    ASSERT_TRUE(server.restart()) << server.error();
    ASSERT_TRUE(
        eventually([&] { return get(s, "/queue/" + std::to_string(lost))["state"] == "sent"; },
                   std::chrono::seconds(40)))
        << get(s, "/queue/" + std::to_string(lost)).dump() << s.output();
    const json entry = get(s, "/queue/" + std::to_string(lost));
    EXPECT_EQ(entry["attempts"], 2);
    EXPECT_EQ(entry["outcome"]["block"], 12);
    // The receiver heard it whole through the server's monitor.
    EXPECT_EQ(entry["outcome"]["confirmation"]["verdict"], "complete") << entry.dump();
    EXPECT_EQ(entry["outcome"]["confirmation"]["blocks"].size(), 12u);
    EXPECT_EQ(get(s, "/status")["queue"]["state"], "idle");
}

}  // namespace
