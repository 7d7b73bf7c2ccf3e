// Fifty sign services on one real Mosquitto broker, each with its own database and WAV folder.
// Two hundred plays go to single signs, to rows of ten and to every sign, while the broker is
// restarted twice and five services are killed and started again. Then every sign has played
// every play addressed to it exactly once, each transfer byte for byte the one the editor makes
// for that message, every outcome is on its sign's topic, and every sign is online.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "support/mosquitto_broker.h"
#include "support/mqtt_probe.h"
#include "support/process.h"
#include "support/programs.h"
#include "support/sign_service_process.h"
#include "support/test_files.h"

namespace {

using nlohmann::json;
using testing_support::eventually;
using testing_support::MosquittoBroker;
using testing_support::MqttProbe;
using testing_support::SignServiceProcess;
using testing_support::TempDir;

constexpr int kFleetSigns = 50;
constexpr int kFleetPlays = 200;
constexpr int kRowSize = 10;

std::string fleet_sign(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "sign-%02d", index);
    return name;
}

struct FleetPlay {
    std::string id;
    std::string topic;  // the sign's or the group's
    int font = 1;
    std::string text;
    std::vector<int> signs;  // who must play it
};

// The plays, the same every run: three in four to one sign, one in five to a row, the rest to all.
std::vector<FleetPlay> fleet_plays() {
    std::mt19937 random(34);
    std::vector<FleetPlay> plays;
    for (int i = 0; i < kFleetPlays; ++i) {
        FleetPlay play;
        play.id = "fleet-" + std::to_string(i);
        play.font = 1 + i % 6;
        play.text = "P" + std::to_string(i);
        const int kind = static_cast<int>(random() % 20);
        if (kind < 15) {
            const int sign = static_cast<int>(random() % kFleetSigns);
            play.topic = "quelm/" + fleet_sign(sign) + "/play";
            play.signs = {sign};
        } else if (kind < 19) {
            const int row = static_cast<int>(random() % (kFleetSigns / kRowSize));
            play.topic = "quelm/row-" + std::to_string(row) + "/play";
            for (int s = row * kRowSize; s < (row + 1) * kRowSize; ++s) play.signs.push_back(s);
        } else {
            play.topic = "quelm/all/play";
            for (int s = 0; s < kFleetSigns; ++s) play.signs.push_back(s);
        }
        plays.push_back(play);
    }
    return plays;
}

// Publishes until the broker has it: a retry across a broker restart is safe, as the sign plays
// each id once.
void fleet_publish(MqttProbe& probe, const std::string& topic, const std::string& payload) {
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (probe.publish(topic, payload)) return;
        eventually([&] { return probe.connected(); }, std::chrono::seconds(2));
    }
    ADD_FAILURE() << "the broker never took " << payload;
}

TEST(MqttFleet, FiftySignsPlayEveryPlayOnceThroughBrokerRestartsAndKills) {
    if (!testing_support::have_mosquitto()) GTEST_SKIP() << "no mosquitto broker";
    TempDir dir;
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running()) << broker.log();
    auto watcher =
        MqttProbe::persistent(broker.port(), "fleet-watcher-" + std::to_string(::getpid()));
    ASSERT_TRUE(watcher->subscribe("quelm/+/outcome"));
    ASSERT_TRUE(watcher->subscribe("quelm/+/state"));
    MqttProbe sender(broker.port());
    ASSERT_TRUE(sender.connected());

    std::vector<std::unique_ptr<SignServiceProcess>> signs;
    for (int i = 0; i < kFleetSigns; ++i) {
        signs.push_back(std::make_unique<SignServiceProcess>(
            QUELMD_BINARY, dir.path(fleet_sign(i)),
            std::vector<std::string>{
                "--mqtt", broker.url(), "--sign", fleet_sign(i), "--mqtt-groups",
                "row-" + std::to_string(i / kRowSize) + ",all", "--no-mqtt-discovery"}));
        signs.back()->start();
    }
    auto all_online = [&] {
        for (int i = 0; i < kFleetSigns; ++i) {
            const json state =
                json::parse(watcher->last("quelm/" + fleet_sign(i) + "/state"), nullptr, false);
            if (!state.is_object() || !state.value("online", false)) return false;
        }
        return true;
    };
    ASSERT_TRUE(eventually(all_online, std::chrono::seconds(60))) << signs[0]->log();

    const auto plays = fleet_plays();
    // What happens while the plays go out: the broker restarted twice, and five services killed
    // right after a play was sent to them (while they take it or play it), each started again
    // ten plays later.
    const std::set<int> kills = {20, 45, 90, 130, 160};
    const std::set<int> broker_restarts = {60, 140};
    std::map<int, int> restarts;  // play index -> sign
    for (int i = 0; i < kFleetPlays; ++i) {
        if (broker_restarts.count(i)) {
            ASSERT_TRUE(broker.restart()) << broker.log();
        }
        if (const auto restart = restarts.find(i); restart != restarts.end())
            signs[restart->second]->start();
        const FleetPlay& play = plays[i];
        fleet_publish(
            sender, play.topic,
            json{{"id", play.id}, {"runs", {{{"font", play.font}, {"text", play.text}}}}}.dump());
        if (kills.count(i) && signs[play.signs.front()]->running()) {
            signs[play.signs.front()]->kill();
            restarts[i + 10] = play.signs.front();
        }
    }

    // Every sign's outcomes: id -> the queue ids it was played under, and the WAV written.
    std::map<int, std::set<std::string>> expected;
    for (const auto& play : plays)
        for (const int sign : play.signs) expected[sign].insert(play.id);
    auto sent_ids = [&](int sign) {
        std::set<std::string> ids;
        for (const auto& message : watcher->messages_on("quelm/" + fleet_sign(sign) + "/outcome")) {
            const json outcome = json::parse(message.payload, nullptr, false);
            if (outcome.is_object() && outcome.value("result", "") == "sent")
                ids.insert(outcome.value("id", ""));
        }
        return ids;
    };
    const bool all_played = eventually(
        [&] {
            for (int s = 0; s < kFleetSigns; ++s)
                if (sent_ids(s) != expected[s]) return false;
            return true;
        },
        std::chrono::seconds(120));
    for (int s = 0; s < kFleetSigns && !all_played; ++s)
        if (sent_ids(s) != expected[s])
            ADD_FAILURE() << fleet_sign(s) << ": " << sent_ids(s).size() << " of "
                          << expected[s].size() << " played\n"
                          << signs[s]->log();
    ASSERT_TRUE(all_played);
    EXPECT_TRUE(eventually(all_online, std::chrono::seconds(30)));

    // The editor's own transfer of each message, made once.
    std::map<std::string, std::string> reference;
    for (const auto& play : plays) {
        const std::string keys = dir.path(play.id + ".keys");
        const std::string wav = dir.path(play.id + ".wav");
        std::ofstream(keys) << "F" << play.font << " \"" << play.text << "\" F8\n";
        const auto made = testing_support::run_command(
            testing_support::quelm_command("--headless --keys " + keys + " --wav " + wav));
        ASSERT_EQ(made.status, 0) << made.err;
        reference[play.id] = testing_support::read_file(wav);
    }

    for (int s = 0; s < kFleetSigns; ++s) {
        SCOPED_TRACE(fleet_sign(s));
        std::map<std::string, std::set<std::int64_t>> queue_ids;
        std::map<std::string, std::string> wav_of;
        for (const auto& message : watcher->messages_on("quelm/" + fleet_sign(s) + "/outcome")) {
            const json outcome = json::parse(message.payload);
            ASSERT_EQ(outcome.value("result", ""), "sent") << message.payload;
            queue_ids[outcome["id"]].insert(outcome["queue_id"].get<std::int64_t>());
            wav_of[outcome["id"]] = outcome["outcome"]["wav"];
        }
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(signs[s]->wav_folder()))
            files += entry.path().extension() == ".wav";
        EXPECT_EQ(files, expected[s].size()) << "one transfer a play";
        for (const auto& id : expected[s]) {
            EXPECT_EQ(queue_ids[id].size(), 1u) << id << " queued once";
            EXPECT_TRUE(testing_support::read_file(wav_of[id]) == reference[id]) << id;
        }
        // The database holds each play once, sent.
        const auto rows = testing_support::run_command(
            "sqlite3 " + signs[s]->database() +
            " \"SELECT count(*), count(DISTINCT key), sum(state = 'sent') FROM queue\"");
        EXPECT_EQ(rows.out, std::to_string(expected[s].size()) + "|" +
                                std::to_string(expected[s].size()) + "|" +
                                std::to_string(expected[s].size()) + "\n");
    }
    for (auto& sign : signs) EXPECT_EQ(sign->stop(), 0) << sign->log();
}

}  // namespace
