// The sign service on a real Mosquitto broker: plays over MQTT played once per id, refusals on
// the outcome topic, retained state and the last will, a broker restart, a play sent while the
// sign was away, the library and Home Assistant's controls, a login from a 0600 file and TLS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "message/message_file.h"
#include "support/mosquitto_broker.h"
#include "support/mqtt_probe.h"
#include "support/process.h"
#include "support/sign_service_process.h"
#include "support/test_files.h"

namespace {

using nlohmann::json;
using testing_support::eventually;
using testing_support::MosquittoBroker;
using testing_support::MqttProbe;
using testing_support::ProbeMessage;
using testing_support::SignServiceProcess;
using testing_support::TempDir;

std::size_t mqtt_files_in(const std::string& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().extension() == ".wav";
    return count;
}

std::vector<json> mqtt_payloads(const MqttProbe& probe, const std::string& topic) {
    std::vector<json> payloads;
    for (const auto& message : probe.messages_on(topic))
        payloads.push_back(json::parse(message.payload, nullptr, false));
    return payloads;
}

bool mqtt_online(const MqttProbe& probe, const std::string& sign) {
    const std::string last = probe.last("quelm/" + sign + "/state");
    if (last.empty()) return false;
    const json state = json::parse(last, nullptr, false);
    return state.is_object() && state.value("online", false);
}

class MqttServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing_support::have_mosquitto()) GTEST_SKIP() << "no mosquitto broker";
    }
    std::unique_ptr<SignServiceProcess> service(MosquittoBroker& broker, const std::string& sign,
                                                std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--mqtt", broker.url(), "--sign", sign};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<SignServiceProcess>(QUELMD_BINARY, dir_.path(sign), args);
    }
    TempDir dir_;
};

TEST_F(MqttServiceTest, PlaysEachIdOnceAndRefusesWhatIsNoPlayOnTheOutcomeTopic) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running()) << broker.log();
    MqttProbe probe(broker.port());
    ASSERT_TRUE(probe.subscribe("quelm/#"));
    ASSERT_TRUE(probe.subscribe("homeassistant/#"));
    // Retained, a play would be played again by every sign that subscribes later: refused.
    ASSERT_TRUE(probe.publish("quelm/hall/play",
                              R"({"id": "old", "runs": [{"font": 1, "text": "OLD"}]})", 1, true));
    auto hall = service(broker, "hall", {"--mqtt-groups", "school,ground"});
    hall->start();
    ASSERT_TRUE(eventually([&] { return mqtt_online(probe, "hall"); }, std::chrono::seconds(10)))
        << hall->log();

    const std::string play = R"({"id": "p1", "runs": [{"font": 2, "text": "OPEN"}]})";
    ASSERT_TRUE(probe.publish("quelm/school/play", play));
    ASSERT_TRUE(probe.publish("quelm/school/play", play));  // delivered again: played once
    ASSERT_TRUE(probe.publish("quelm/hall/play", play));    // the same id to the sign itself
    const std::pair<std::string, std::string> refused[] = {
        {"not json", "not valid JSON"},
        {"[1, 2]", "not a JSON object"},
        {R"({"runs": [{"font": 2, "text": "A"}]})", "the sender's id"},
        {R"({"id": 7, "runs": [{"font": 2, "text": "A"}]})", "the sender's id"},
        {R"({"id": "p2", "runs": [{"font": 9, "text": "A"}]})", "1 to 6"},
        {R"({"id": "p3", "volume": 11})", "not a field"},
        {R"({"id": "p4", "runs": [{"font": 1, "text": ")" + std::string(120, 'W') + R"("}]})",
         "does not fit"},
        {std::string(40, '[') + std::string(40, ']'), "nests deeper"},
        {R"({"id": ")" + std::string(201, 'i') + R"(", "runs": [{"font": 1, "text": "A"}]})",
         "1 to 200 characters"},
    };
    for (const auto& [payload, reason] : refused)
        ASSERT_TRUE(probe.publish("quelm/ground/play", payload));

    const std::string outcome_topic = "quelm/hall/outcome";
    ASSERT_TRUE(probe.wait_for(
        [&](const auto&) { return mqtt_payloads(probe, outcome_topic).size() >= 11; },
        std::chrono::seconds(20)))
        << hall->log();
    const auto outcomes = mqtt_payloads(probe, outcome_topic);
    int sent = 0;
    std::vector<std::string> reasons;
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.is_object());
        if (outcome["result"] == "sent") {
            ++sent;
            EXPECT_EQ(outcome["id"], "p1");
        } else {
            EXPECT_EQ(outcome["result"], "refused") << outcome.dump();
            reasons.push_back(outcome["reason"]);
        }
    }
    EXPECT_EQ(sent, 1);
    for (const auto& [payload, reason] : refused)
        EXPECT_TRUE(
            std::any_of(reasons.begin(), reasons.end(),
                        [&](const std::string& r) { return r.find(reason) != std::string::npos; }))
            << reason << " in " << json(reasons).dump();
    EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [](const std::string& r) {
        return r.find("retained") != std::string::npos;
    }));
    EXPECT_EQ(mqtt_files_in(hall->wav_folder()), 1u);

    // The state is retained, and says what the last play did.
    MqttProbe late(broker.port());
    ASSERT_TRUE(late.subscribe("quelm/hall/state"));
    ASSERT_TRUE(late.wait_for([](const auto& m) { return !m.empty(); }, std::chrono::seconds(5)));
    const json state = json::parse(late.messages().front().payload);
    EXPECT_TRUE(late.messages().front().retained);
    EXPECT_EQ(state["online"], true);
    EXPECT_EQ(state["last_outcome"]["id"], "p1");
    EXPECT_EQ(state["last_outcome"]["result"], "sent");
    EXPECT_EQ(state["blocks_sent"], 12);
    EXPECT_EQ(state["groups"], json({"school", "ground"}));
    // Home Assistant's discovery: the device's entities, retained.
    std::set<std::string> components;
    for (const auto& message : probe.messages())
        if (message.topic.rfind("homeassistant/", 0) == 0 && !message.payload.empty())
            components.insert(message.topic.substr(14, message.topic.find('/', 14) - 14));
    EXPECT_EQ(components, (std::set<std::string>{"text", "button", "sensor", "binary_sensor"}));

    // Killed, the broker's last will marks it offline.
    hall->kill();
    EXPECT_TRUE(eventually([&] { return !mqtt_online(probe, "hall"); }, std::chrono::seconds(10)));
}

TEST_F(MqttServiceTest, ComesBackAfterABrokerRestartAndPlaysWhatCameWhileItWasAway) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running()) << broker.log();
    auto hall = service(broker, "hall");
    hall->start();
    {
        MqttProbe probe(broker.port());
        ASSERT_TRUE(probe.subscribe("quelm/hall/state"));
        ASSERT_TRUE(
            eventually([&] { return mqtt_online(probe, "hall"); }, std::chrono::seconds(10)));
    }
    ASSERT_TRUE(broker.restart()) << broker.log();
    MqttProbe probe(broker.port());
    ASSERT_TRUE(probe.subscribe("quelm/hall/#"));
    ASSERT_TRUE(eventually([&] { return mqtt_online(probe, "hall"); }, std::chrono::seconds(20)))
        << hall->log();
    EXPECT_NE(hall->log().find("the connection was lost; trying again in"), std::string::npos)
        << hall->log();
    EXPECT_NE(hall->log().find("connected to mqtt://127.0.0.1:"), std::string::npos);
    // The state says so too once it is back.
    const json back = json::parse(probe.last("quelm/hall/state"));
    EXPECT_GE(back["connection"]["disconnects"].get<int>(), 1) << back.dump();
    EXPECT_EQ(back["connection"]["last_disconnect"], "the connection was lost") << back.dump();

    // Stopped cleanly, it says it is offline itself (no will is sent then).
    EXPECT_EQ(hall->stop(), 0) << hall->log();
    ASSERT_TRUE(eventually([&] { return !mqtt_online(probe, "hall"); }, std::chrono::seconds(10)));
    // Its session keeps what is published for it meanwhile.
    ASSERT_TRUE(probe.publish("quelm/hall/play",
                              R"({"id": "away", "runs": [{"font": 1, "text": "BACK"}]})"));
    hall->start();
    ASSERT_TRUE(probe.wait_for(
        [&](const auto&) {
            for (const auto& outcome : mqtt_payloads(probe, "quelm/hall/outcome"))
                if (outcome.value("id", json()) == "away" && outcome["result"] == "sent")
                    return true;
            return false;
        },
        std::chrono::seconds(20)))
        << hall->log();
    EXPECT_EQ(mqtt_files_in(hall->wav_folder()), 1u);
}

TEST_F(MqttServiceTest, KeepsLibraryEntriesFromRetainedTopicsAndPlaysTheOneHomeAssistantSelects) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running()) << broker.log();
    MqttProbe probe(broker.port());
    ASSERT_TRUE(probe.subscribe("quelm/hall/#"));
    ASSERT_TRUE(probe.subscribe("homeassistant/select/#"));
    // Set before the sign is there: retained, it gets it when it connects.
    const std::string open = message::format_message(message::blank_message());
    ASSERT_TRUE(probe.publish("quelm/hall/library/OPEN", open, 1, true));
    ASSERT_TRUE(probe.publish("quelm/hall/library/.hidden", open, 1, true));
    ASSERT_TRUE(probe.publish("quelm/hall/library/JUNK", "not a message file", 1, true));
    ASSERT_TRUE(probe.publish("quelm/hall/library/SALE",
                              R"({"runs": [{"font": 2, "text": "SALE"}]})", 1, true));
    ASSERT_TRUE(probe.publish(
        "quelm/hall/library/WIDE",
        R"({"runs": [{"font": 1, "text": ")" + std::string(120, 'W') + R"("}]})", 1, true));
    auto hall = service(broker, "hall");
    hall->start();
    const std::string select_topic = "homeassistant/select/quelm_hall/library/config";
    ASSERT_TRUE(probe.wait_for(
        [&](const auto&) {
            const json config = json::parse(probe.last(select_topic), nullptr, false);
            return config.is_object() && config["options"] == json({"OPEN", "SALE"});
        },
        std::chrono::seconds(10)))
        << hall->log();
    EXPECT_NE(hall->log().find("library entry 'JUNK' refused: message"), std::string::npos)
        << hall->log();
    EXPECT_NE(hall->log().find("library entry '.hidden' refused: name"), std::string::npos)
        << hall->log();
    EXPECT_NE(hall->log().find("library entry 'WIDE' refused: runs[0].text"), std::string::npos)
        << hall->log();

    // A schedule, put through the HTTP API: the state names its next run.
    std::smatch port;
    const std::string log = hall->log();
    ASSERT_TRUE(std::regex_search(log, port, std::regex("listening on http://127.0.0.1:([0-9]+)/")))
        << log;
    const std::string api = "http://127.0.0.1:" + port[1].str();
    const auto put = testing_support::run_command(
        "curl -sf -X PUT -d '{\"calendar\": \"*-*-* 09:00\", \"play\": {\"name\": \"OPEN\"}}' " +
        api + "/schedules/morning");
    ASSERT_EQ(put.status, 0) << put.err;

    ASSERT_TRUE(probe.publish("quelm/hall/select", "OPEN"));
    ASSERT_TRUE(probe.wait_for(
        [&](const auto&) {
            const json state = json::parse(probe.last("quelm/hall/state"), nullptr, false);
            return state.is_object() && state["selected"] == "OPEN";
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(probe.publish("quelm/hall/play-selected", "PRESS"));
    ASSERT_TRUE(probe.wait_for(
        [&](const auto&) {
            for (const auto& outcome : mqtt_payloads(probe, "quelm/hall/outcome"))
                if (outcome["result"] == "sent") return true;
            return false;
        },
        std::chrono::seconds(20)))
        << hall->log();

    const json state = json::parse(probe.last("quelm/hall/state"));
    EXPECT_EQ(state["next_schedule"]["name"], "morning") << state.dump();
    EXPECT_NE(state["next_schedule"]["next"].get<std::string>().find("T09:00:00"),
              std::string::npos);
    // The HTTP API's status says how the broker connection is.
    const auto status = testing_support::run_command("curl -sf " + api + "/status");
    ASSERT_EQ(status.status, 0);
    const json mqtt = json::parse(status.out)["mqtt"];
    EXPECT_EQ(mqtt["connected"], true) << mqtt.dump();
    EXPECT_EQ(mqtt["client_id"], "quelm-hall");

    // An empty retained payload removes an entry, and the last one the select with it.
    ASSERT_TRUE(probe.publish("quelm/hall/library/OPEN", "", 1, true));
    ASSERT_TRUE(probe.wait_for(
        [&](const auto&) {
            const json config = json::parse(probe.last(select_topic), nullptr, false);
            return config.is_object() && config["options"] == json({"SALE"});
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(probe.publish("quelm/hall/library/SALE", "", 1, true));
    ASSERT_TRUE(probe.wait_for([&](const auto&) { return probe.last(select_topic).empty(); },
                               std::chrono::seconds(10)));
}

TEST_F(MqttServiceTest, LogsInFromAFileOnlyItsOwnerReadsAndNeverLogsThePassword) {
    TempDir keys;
    const std::string passwords = keys.path("passwords");
    ASSERT_EQ(
        testing_support::run_command("mosquitto_passwd -b -c " + passwords + " hall 'Tr0ub4dor&3'")
            .status,
        0);
    ::chmod(passwords.c_str(), 0644);  // the broker, started as this user, reads it
    MosquittoBroker broker({passwords, "", ""});
    ASSERT_TRUE(broker.running()) << broker.log();
    MqttProbe probe(broker.port(), "hall", "Tr0ub4dor&3");
    ASSERT_TRUE(probe.subscribe("quelm/hall/state"));

    const std::string secret = dir_.path("broker.secret");
    std::ofstream(secret) << "username=hall\npassword=Tr0ub4dor&3\n";
    ::chmod(secret.c_str(), 0644);
    auto refused = service(broker, "hall", {"--mqtt-credentials", secret});
    refused->start();
    EXPECT_EQ(refused->wait_exit(), 2);
    EXPECT_NE(refused->log().find("must be 0600"), std::string::npos) << refused->log();

    ::chmod(secret.c_str(), 0600);
    auto hall = service(broker, "hall", {"--mqtt-credentials", secret});
    hall->start();
    EXPECT_TRUE(eventually([&] { return mqtt_online(probe, "hall"); }, std::chrono::seconds(10)))
        << hall->log();
    EXPECT_NE(hall->log().find("mqtt://hall:***@127.0.0.1"), std::string::npos) << hall->log();
    hall->stop();

    // A wrong password in the URL: refused by the broker, said, and never shown.
    const std::string url = "mqtt://hall:Wr0ng%21pass@127.0.0.1:" + std::to_string(broker.port());
    auto wrong = std::make_unique<SignServiceProcess>(
        QUELMD_BINARY, dir_.path("wrong"),
        std::vector<std::string>{"--mqtt", url, "--sign", "hall"});
    wrong->start();
    EXPECT_TRUE(eventually([&] { return wrong->log().find("refused") != std::string::npos; },
                           std::chrono::seconds(10)))
        << wrong->log();
    wrong->stop();
    for (const auto& log : {hall->log(), wrong->log(), refused->log()}) {
        EXPECT_EQ(log.find("Tr0ub4dor"), std::string::npos) << log;
        EXPECT_EQ(log.find("Wr0ng"), std::string::npos) << log;
    }
    EXPECT_NE(wrong->log().find("process list"), std::string::npos) << wrong->log();
}

TEST_F(MqttServiceTest, ChecksTheBrokersCertificateUnlessToldNotTo) {
    if (!testing_support::have_program("openssl")) GTEST_SKIP() << "no openssl";
    TempDir keys;
    const auto ca = keys.path("ca.pem"), ca_key = keys.path("ca.key");
    const auto cert = keys.path("broker.pem"), key = keys.path("broker.key");
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=quelm-test-ca -keyout " +
        ca_key + " -out " + ca +
        " 2>/dev/null && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + key +
        " -out " + keys.path("broker.csr") +
        " 2>/dev/null && printf 'subjectAltName=IP:127.0.0.1' > " + keys.path("san") +
        " && openssl x509 -req -in " + keys.path("broker.csr") + " -CA " + ca + " -CAkey " +
        ca_key + " -CAcreateserial -days 2 -extfile " + keys.path("san") + " -out " + cert +
        " 2>/dev/null";
    ASSERT_EQ(testing_support::run_command(make).status, 0);
    ::chmod(key.c_str(), 0644);
    MosquittoBroker broker({"", cert, key});
    ASSERT_TRUE(broker.running()) << broker.log();
    EXPECT_EQ(broker.url().rfind("mqtts://", 0), 0u);

    auto unknown = service(broker, "unknown-ca");
    unknown->start();
    EXPECT_TRUE(eventually([&] { return unknown->log().find("trying again") != std::string::npos; },
                           std::chrono::seconds(10)));
    EXPECT_EQ(unknown->log().find("connected to"), std::string::npos) << unknown->log();

    auto trusted = service(broker, "trusted", {"--mqtt-ca", ca});
    trusted->start();
    EXPECT_TRUE(eventually([&] { return trusted->log().find("connected to") != std::string::npos; },
                           std::chrono::seconds(10)))
        << trusted->log();

    auto insecure = service(broker, "insecure", {"--mqtt-insecure"});
    insecure->start();
    EXPECT_TRUE(
        eventually([&] { return insecure->log().find("connected to") != std::string::npos; },
                   std::chrono::seconds(10)))
        << insecure->log();
    EXPECT_NE(insecure->log().find("not checked"), std::string::npos);
}

}  // namespace
