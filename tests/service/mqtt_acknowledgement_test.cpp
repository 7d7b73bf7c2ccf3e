// A play over MQTT is acknowledged to the broker only once the service has taken it: a service
// killed while it takes a play gets it again from the broker when it comes back. The service
// here is a stand-in that takes a second and a half to take a play, run in a process of its own
// (this test binary again, its helper below), so that it can be killed in the middle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "service/mqtt/sign_bridge.h"
#include "support/mosquitto_broker.h"
#include "support/mqtt_probe.h"
#include "support/process.h"
#include "support/test_files.h"

namespace {

// Writes "taking KEY" when a play comes and "accepted KEY" a moment later.
class SlowTakingSign : public service::mqtt::SignControls {
  public:
    explicit SlowTakingSign(std::string file) : file_(std::move(file)) {}
    service::mqtt::ControlAnswer submit_play(const nlohmann::json&,
                                             const std::string& key) override {
        std::ofstream(file_, std::ios::app) << "taking " << key << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::ofstream(file_, std::ios::app) << "accepted " << key << std::endl;
        service::mqtt::ControlAnswer answer;
        answer.accepted = true;
        return answer;
    }
    service::mqtt::ControlAnswer store_library_entry(const std::string&,
                                                     const std::string&) override {
        return {};
    }
    service::mqtt::ControlAnswer remove_library_entry(const std::string&) override { return {}; }
    std::vector<std::string> library_names() override { return {}; }

  private:
    std::string file_;
};

// The stand-in service: runs until it is killed. Started only by the test below.
TEST(MqttAcknowledgement, DISABLED_SlowTakingSignOnTheBroker) {
    const char* port = std::getenv("QUELM_TEST_BROKER_PORT");
    const char* file = std::getenv("QUELM_TEST_TAKEN_FILE");
    if (!port || !file) GTEST_SKIP() << "started by MqttAcknowledgement.APlayIsAcknowledged...";
    service::mqtt::MqttOptions options;
    options.url = std::string("mqtt://127.0.0.1:") + port;
    options.sign = "slow";
    options.discovery = false;
    auto settings = service::mqtt::bridge_settings(options, "test");
    ASSERT_TRUE(settings) << settings.error();
    SlowTakingSign sign(file);
    service::mqtt::SignBridge bridge(std::move(*settings), sign, [](const std::string&) {});
    bridge.start();
    for (;;) ::pause();
}

TEST(MqttAcknowledgement, APlayIsAcknowledgedOnlyOnceTheServiceHasTakenIt) {
    if (!testing_support::have_mosquitto()) GTEST_SKIP() << "no mosquitto broker";
    testing_support::TempDir dir;
    testing_support::MosquittoBroker broker;
    ASSERT_TRUE(broker.running()) << broker.log();
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string taken = dir.path("taken.txt");
    int starts = 0;
    auto start_sign = [&] {
        return std::make_unique<testing_support::Process>(
            std::vector<std::string>{
                self, "--gtest_filter=MqttAcknowledgement.DISABLED_SlowTakingSignOnTheBroker",
                "--gtest_also_run_disabled_tests"},
            std::map<std::string, std::string>{
                {"QUELM_TEST_BROKER_PORT", std::to_string(broker.port())},
                {"QUELM_TEST_TAKEN_FILE", taken}},
            dir.path(""), dir.path("sign." + std::to_string(++starts)));
    };
    testing_support::MqttProbe probe(broker.port());
    ASSERT_TRUE(probe.subscribe("quelm/slow/state"));
    auto online = [&] {
        return probe.last("quelm/slow/state").find("\"online\":true") != std::string::npos;
    };

    auto sign = start_sign();
    ASSERT_TRUE(testing_support::eventually(online, std::chrono::seconds(10)));
    ASSERT_TRUE(probe.publish("quelm/slow/play", R"({"id": "k1", "name": "OPEN"})"));
    ASSERT_TRUE(testing_support::eventually(
        [&] { return testing_support::read_file(taken).find("taking k1") != std::string::npos; },
        std::chrono::seconds(10)));
    sign->signal(SIGKILL);  // while it takes the play
    sign->wait(std::chrono::seconds(5));
    EXPECT_EQ(testing_support::read_file(taken), "taking k1\n");

    sign = start_sign();
    EXPECT_TRUE(testing_support::eventually(
        [&] { return testing_support::read_file(taken).find("accepted k1") != std::string::npos; },
        std::chrono::seconds(15)))
        << "the broker did not deliver the play again: it had been acknowledged before it was "
           "taken\n"
        << testing_support::read_file(taken);
}

}  // namespace
