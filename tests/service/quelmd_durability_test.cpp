// quelmd killed with SIGKILL at random moments while clients keep sending plays: no play that
// was answered 202 is lost, none is played twice, and they play in order; and a bind to an
// address that is not loopback, in a network namespace the test makes, asks for the token.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "support/process.h"
#include "support/running_service.h"
#include "support/test_files.h"

namespace {

using nlohmann::json;
using testing_support::eventually;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::RunningService;

constexpr int kKills = 200;
constexpr int kClients = 4;
constexpr useconds_t kPauseUs = 10000;  // between one client's plays

TEST(QuelmdKillLoop, NoAcceptedPlayIsLostAndNoneIsPlayedTwice) {
    const int port = testing_support::free_port();
    RunningService s({}, {}, port);
    ASSERT_TRUE(s.start()) << s.output();
    ASSERT_EQ(s.curl("-X PUT -d '{\"runs\": [{\"font\": 2, \"text\": \"OPEN\"}]}'", "/library/OPEN")
                  .status,
              0);

    // Each client sends plays one after another, each with a key of its own, and sends one
    // again with the same key until it is answered: the answer's id is then that play's.
    std::mutex mutex;
    std::map<std::string, std::int64_t> accepted;
    std::atomic<bool> sending{true};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(1);
            client.set_read_timeout(5);
            for (int n = 0; sending; ++n) {
                const std::string key = "c" + std::to_string(c) + "-" + std::to_string(n);
                for (;;) {
                    auto r = client.Post("/play", {{"Idempotency-Key", key}}, R"({"name": "OPEN"})",
                                         "application/json");
                    if (r && r->status == 202) {
                        std::lock_guard lock(mutex);
                        accepted[key] = json::parse(r->body)["id"];
                        break;
                    }
                    ASSERT_TRUE(!r || r->status >= 500) << r->status << " " << r->body;
                    usleep(2000);
                }
                usleep(kPauseUs);
            }
        });
    }
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> moment_us(0, 40000);
    for (int kill = 0; kill < kKills; ++kill) {
        usleep(static_cast<useconds_t>(moment_us(random)));
        s.kill_hard();
        ASSERT_TRUE(s.start()) << "after " << kill << " kills: " << s.output();
    }
    sending = false;
    for (std::thread& t : clients) t.join();

    ASSERT_TRUE(eventually(
        [&] {
            const auto r = s.curl("", "/queue?active=true");
            return r.status == 0 && json::parse(r.out, nullptr, false) == json::array();
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(s.stop(), 0);
    // The database itself, as SQLite reads it from the disk.
    const auto rows = run_command("sqlite3 -json " + quoted(s.state_dir() + "/sign.db") +
                                  " 'SELECT id, key, state, outcome, ended FROM queue'");
    ASSERT_EQ(rows.status, 0) << rows.err;
    std::map<std::int64_t, json> by_id;
    for (json e : json::parse(rows.out)) {
        e["outcome"] = json::parse(e["outcome"].get<std::string>());
        by_id[e["id"]] = e;
    }
    ASSERT_GT(accepted.size(), 100u);
    // One play a key, and one WAV a play, whole, written once.
    EXPECT_EQ(by_id.size(), accepted.size());
    std::size_t wavs = 0;
    std::uintmax_t size = 0;
    for (const auto& f : std::filesystem::directory_iterator(s.wav_dir())) {
        if (f.path().extension() != ".wav") continue;
        ++wavs;
        if (size == 0) size = f.file_size();
        EXPECT_EQ(f.file_size(), size) << f.path();
    }
    EXPECT_EQ(wavs, accepted.size());
    for (const auto& [key, id] : accepted) {
        ASSERT_TRUE(by_id.count(id)) << key;
        const json& e = by_id[id];
        EXPECT_EQ(e["key"], key);
        EXPECT_EQ(e["state"], "sent") << e.dump();
        EXPECT_TRUE(std::filesystem::exists(e["outcome"]["wav"].get<std::string>())) << e.dump();
    }
    // In the order they were accepted.
    std::string last_ended;
    for (const auto& [id, e] : by_id) {
        EXPECT_LE(last_ended, e["ended"].get<std::string>()) << id;
        last_ended = e["ended"];
    }
    std::cout << "[ kill loop ] " << kKills << " kills, " << accepted.size() << " plays accepted\n";
}

// A network namespace of the test's own with an address that is not loopback, removed at the
// end.
class Namespace {
  public:
    explicit Namespace(std::string name) : name_(std::move(name)) {
        made_ = run_command("ip netns add " + name_ + " 2>&1").status == 0;
        if (!made_) return;
        for (const char* step :
             {"ip link set lo up", "ip link add q0 type veth peer name q1",
              "ip addr add 10.213.7.1/24 dev q0", "ip link set q0 up", "ip link set q1 up"})
            made_ = made_ && run_command("ip netns exec " + name_ + " " + step).status == 0;
    }
    ~Namespace() { run_command("ip netns del " + name_ + " 2>/dev/null"); }
    bool made() const { return made_; }

  private:
    std::string name_;
    bool made_ = false;
};

TEST(QuelmdNamespace, ABindOutsideLoopbackAsksForTheToken) {
    if (geteuid() != 0 || !testing_support::have_program("ip"))
        GTEST_SKIP() << "making a network namespace needs root and ip(8) (iproute2)";
    const std::string name = "quelmd-test-" + std::to_string(getpid());
    Namespace ns(name);
    if (!ns.made())
        GTEST_SKIP() << "ip netns add " << name
                     << " or its veth pair failed: no network namespaces here";
    RunningService s({"--bind", "10.213.7.1"}, {"ip", "netns", "exec", name});
    ASSERT_TRUE(s.start()) << s.output();
    EXPECT_NE(s.output().find("not a loopback address: every request needs the token"),
              std::string::npos)
        << s.output();
    const std::string token = read_file(s.state_dir() + "/token").substr(0, 64);
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(std::filesystem::status(s.state_dir() + "/token").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto code = [&](const std::string& args, const std::string& path) {
        return s.curl("-o /dev/null -w '%{http_code}' " + args, path).out;
    };
    EXPECT_EQ(code("", "/status"), "401");
    EXPECT_EQ(code("-H 'Authorization: Bearer " + std::string(64, '0') + "'", "/status"), "401");
    EXPECT_EQ(code("-X POST -d '{\"runs\": [{\"text\": \"X\"}]}'", "/play"), "401");
    EXPECT_EQ(code("-X PUT -d '{\"runs\": [{\"text\": \"X\"}]}'", "/library/X"), "401");
    const std::string bearer = "-H 'Authorization: Bearer " + token + "' ";
    EXPECT_EQ(code(bearer, "/status"), "200");
    EXPECT_EQ(s.curl(bearer, "/queue").out, "[]");  // nothing stored by the refused ones
    EXPECT_EQ(s.curl(bearer, "/library").out, "[]");
    EXPECT_EQ(code(bearer + "-X POST -d '{\"runs\": [{\"text\": \"X\"}]}'", "/play"), "202");
    EXPECT_EQ(code("--max-time 1", "/events?token=" + token), "200");  // cut by curl's time limit
    // From outside the namespace the address is not there at all.
    EXPECT_NE(run_command("curl -s --max-time 2 " + quoted(s.url() + "/status")).status, 0);
}

}  // namespace
