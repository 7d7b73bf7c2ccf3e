// Measures the sign service on a real Mosquitto broker, as the fleet test runs it: fifty
// services with their own databases and WAV folders. Prints three figures against their targets:
//   publish to first sample: a play published to one sign while its queue is empty, until the
//     sign reports its first block started (the moment the first sample goes to its output),
//     seen by a client of the broker, so the figure holds the way back too; p50 and p99 over
//     200 plays;
//   broker restart to every sign online: from the broker listening again until all fifty signs
//     have published their online state; five restarts, median and worst;
//   idle RSS: one service connected and idle with --mqtt-keepalive 5 for MINUTES minutes (12
//     minutes are 144 keepalive rounds, those of 72 minutes at the default 30 s); its RSS at
//     the start and the end.
// usage: quelm-mqtt-measure [latency] [restart] [idle MINUTES]   (no arguments: the first two)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/mosquitto_broker.h"
#include "support/mqtt_probe.h"
#include "support/process.h"
#include "support/sign_service_process.h"
#include "support/test_files.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using testing_support::eventually;

// The number of signs in the latency and restart measurements. The random choice of a sign, the
// waits for online states and the printed lines all take it from here.
constexpr int kSigns = 50;

std::string sign_name(int i) {
    return "sign-" + std::to_string(i);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its own copy of the values, so that sorting leaves the caller's list in its order, and
// picks the nearest rank without interpolating. For five values p = 0.5 gives 0.5 * 4 + 0.5 = 2.5,
// cut to index 2, the middle one; p = 1.0 gives the largest. The list must hold at least one
// value.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The order of the members matters: they are destroyed in reverse, so the service processes go
// first, while the broker and the folders they use still exist. The constructor does not check
// that the signs are online; each measurement waits for that through its own probe.
struct Fleet {
    testing_support::TempDir dir;
    testing_support::MosquittoBroker broker;
    std::vector<std::unique_ptr<testing_support::SignServiceProcess>> signs;

    // The arguments in `more` go to every service after the common ones, as measure_idle does to
    // shorten the keepalive.
    explicit Fleet(int count, std::vector<std::string> more = {}) {
        for (int i = 0; i < count; ++i) {
            std::vector<std::string> args = {"--mqtt", broker.url(), "--sign", sign_name(i),
                                             "--no-mqtt-discovery"};
            args.insert(args.end(), more.begin(), more.end());
            signs.push_back(std::make_unique<testing_support::SignServiceProcess>(
                QUELMD_BINARY, dir.path(sign_name(i)), args));
            signs.back()->start();
        }
    }
};

// Judges a sign by its latest state message, and only once more than `after` of them have come.
// With after = 3, three messages held are not enough; a fourth that says online is.
bool online(const testing_support::MqttProbe& probe, int sign, std::size_t after = 0) {
    const auto states = probe.messages_on("quelm/" + sign_name(sign) + "/state");
    if (states.size() <= after) return false;
    // Parsing without exceptions turns a malformed payload into a discarded value, which is no
    // object and so counts as not online.
    const json state = json::parse(states.back().payload, nullptr, false);
    return state.is_object() && state.value("online", false);
}

// `after` holds one message count per sign, in the order of the signs, or is empty when any online
// state will do.
bool all_online(const testing_support::MqttProbe& probe, int count,
                const std::vector<std::size_t>& after) {
    for (int i = 0; i < count; ++i)
        if (!online(probe, i, after.empty() ? 0 : after[i])) return false;
    return true;
}

// Reads the resident size from the process's status in /proc. From "VmRSS:   5120 kB" the label's
// six characters are cut off, and stol skips the blanks and stops at the unit, giving 5120. The
// result is -1 when the file cannot be read or has no such line.
long rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int measure_latency() {
    Fleet fleet(kSigns);
    auto probe = testing_support::MqttProbe::persistent(fleet.broker.port(), "measure-latency");
    // The + stands for one topic level, so a single subscription covers every sign.
    probe->subscribe("quelm/+/state");
    probe->subscribe("quelm/+/outcome");
    if (!eventually([&] { return all_online(*probe, kSigns, {}); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the fleet did not come online\n");
        return 1;
    }
    testing_support::MqttProbe sender(fleet.broker.port());
    // The fixed seed gives the same sequence of signs on every run, which keeps runs comparable.
    std::mt19937 random(34);
    std::vector<double> latencies;
    std::vector<double> to_start;
    // The moment each sign reports its first block, taken as the message arrives.
    std::mutex mutex;
    std::condition_variable seen;
    std::string awaited_topic;
    // A time_point of zero means not seen yet, here and in `started`.
    Clock::time_point first_block{};
    Clock::time_point started{};  // the play taken from the queue
    probe->set_listener([&](const testing_support::ProbeMessage& message) {
        if (message.topic != awaited_topic) return;
        const json state = json::parse(message.payload, nullptr, false);
        // A state with a playing object but no block number counts as block 0: the play has left
        // the queue, but its first block has not started.
        if (state.is_object() && state["playing"].is_object() &&
            state["playing"].value("block", 0) == 0) {
            std::lock_guard lock(mutex);
            if (started == Clock::time_point{}) started = Clock::now();
        }
        if (state.is_object() && state["playing"].is_object() &&
            state["playing"].value("block", 0) == 1) {
            std::lock_guard lock(mutex);
            // Only the first report is kept, so a state repeated with the same block does not move
            // the time.
            if (first_block == Clock::time_point{}) first_block = Clock::now();
            seen.notify_all();
        }
    });
    for (int i = 0; i < 200; ++i) {
        const int sign = static_cast<int>(random() % kSigns);
        const std::string id = "latency-" + std::to_string(i);
        {
            // Cleared before the play is published: a time left from the play before would
            // otherwise end the wait at once, and clearing later could wipe out a quick answer.
            std::lock_guard lock(mutex);
            awaited_topic = "quelm/" + sign_name(sign) + "/state";
            first_block = {};
            started = {};
        }
        const auto start = Clock::now();
        sender.publish(
            "quelm/" + sign_name(sign) + "/play",
            json{{"id", id}, {"runs", {{{"font", 1 + i % 6}, {"text", "L" + std::to_string(i)}}}}}
                .dump(),
            1, false, false);
        // Stays -1 when no first block is reported within ten seconds. Such a play is left out of
        // the latencies, and the count of 200 checked at the end then fails the measurement.
        double first_block_ms = -1;
        {
            std::unique_lock lock(mutex);
            // The condition is tested before waiting, so a report that came in before this line is
            // not missed.
            if (seen.wait_for(lock, std::chrono::seconds(10),
                              [&] { return first_block != Clock::time_point{}; }))
                first_block_ms =
                    std::chrono::duration<double, std::milli>(first_block - start).count();
            if (started != Clock::time_point{})
                to_start.push_back(
                    std::chrono::duration<double, std::milli>(started - start).count());
        }
        // The queue is empty again before the next play: its outcome is in.
        eventually(
            [&] {
                // The id is searched for with its quotes, so that latency-1 is not found in the
                // outcome of latency-10.
                for (const auto& m : probe->messages_on("quelm/" + sign_name(sign) + "/outcome"))
                    if (m.payload.find("\"" + id + "\"") != std::string::npos) return true;
                return false;
            },
            std::chrono::seconds(10));
        if (first_block_ms >= 0) latencies.push_back(first_block_ms);
    }
    std::printf(
        "publish to first sample, %zu plays over %d signs: p50 %.1f ms, p99 %.1f ms, "
        "max %.1f ms (target: p99 <= 100 ms)\n",
        latencies.size(), kSigns, percentile(latencies, 0.5), percentile(latencies, 0.99),
        percentile(latencies, 1.0));
    if (!to_start.empty())
        std::printf(
            "  of which publish to the play taken from the queue: p50 %.1f ms, p99 %.1f ms\n",
            percentile(to_start, 0.5), percentile(to_start, 0.99));
    // With 200 values p99 is index 197 (0.99 * 199 + 0.5 = 197.51), so the two slowest plays may
    // exceed 100 ms and the target is still met.
    return latencies.size() == 200 && percentile(latencies, 0.99) <= 100 ? 0 : 1;
}

// Only reports its times and holds them to no target; it fails when the fleet does not come online
// or the broker does not start again.
int measure_restart() {
    Fleet fleet(kSigns);
    auto probe = testing_support::MqttProbe::persistent(fleet.broker.port(), "measure-restart");
    probe->subscribe("quelm/+/state");
    if (!eventually([&] { return all_online(*probe, kSigns, {}); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the fleet did not come online\n");
        return 1;
    }
    std::vector<double> service_rss;
    for (const auto& sign : fleet.signs)
        service_rss.push_back(static_cast<double>(rss_kib(sign->pid())));
    std::printf(
        "with %d signs connected: the broker's RSS %ld KiB; a service's RSS median %.0f KiB, "
        "largest %.0f KiB\n",
        kSigns, rss_kib(fleet.broker.pid()), percentile(service_rss, 0.5),
        percentile(service_rss, 1.0));
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        fleet.broker.stop();
        // Counted after the broker has stopped, so that states from before the restart do not pass
        // for a sign's return.
        std::vector<std::size_t> after;
        for (int i = 0; i < kSigns; ++i)
            after.push_back(probe->messages_on("quelm/" + sign_name(i) + "/state").size());
        // The printed line names this half second of downtime; change both together.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!fleet.broker.start()) return 1;
        const auto start = Clock::now();
        if (!eventually([&] { return all_online(*probe, kSigns, after); },
                        std::chrono::seconds(60)))
            return 1;
        times.push_back(ms_since(start));
    }
    std::printf(
        "broker restart (down 0.5 s) to all %d signs online, 5 restarts: median %.0f ms, "
        "worst %.0f ms\n",
        kSigns, percentile(times, 0.5), percentile(times, 1.0));
    return 0;
}

// Passes when the size at the end is at most 256 KiB above that at the start. The peak, sampled
// every five seconds, is printed but decides nothing.
int measure_idle(int minutes) {
    Fleet fleet(1, {"--mqtt-keepalive", "5"});
    auto probe = testing_support::MqttProbe::persistent(fleet.broker.port(), "measure-idle");
    probe->subscribe("quelm/+/state");
    if (!eventually([&] { return all_online(*probe, 1, {}); }, std::chrono::seconds(30))) return 1;
    const pid_t pid = fleet.signs[0]->pid();
    // Lets the service settle after connecting, before its size is taken as the baseline.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long start = rss_kib(pid);
    long most = start;
    const auto end = Clock::now() + std::chrono::minutes(minutes);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        most = std::max(most, rss_kib(pid));
    }
    const long last = rss_kib(pid);
    std::printf(
        "idle RSS over %d keepalive rounds (%d min at 5 s; %d min at the default 30 s): "
        "%ld KiB at the start, %ld KiB at the end, %ld KiB at most\n",
        minutes * 12, minutes, minutes * 6, start, last, most);
    return last - start <= 256 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!testing_support::have_mosquitto()) {
        std::fprintf(stderr, "quelm-mqtt-measure: no mosquitto broker\n");
        return 2;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) args = {"latency", "restart"};
    // Statuses are combined, so one failed measurement makes the run fail but the later ones still
    // run.
    int status = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "latency") {
            status |= measure_latency();
        } else if (args[i] == "restart") {
            status |= measure_restart();
        } else if (args[i] == "idle" && i + 1 < args.size()) {
            // Steps past the number too, so that it is not read as the name of a measurement. An
            // "idle" with nothing after it gets the usage line.
            status |= measure_idle(std::stoi(args[++i]));
        } else {
            std::fprintf(stderr, "usage: quelm-mqtt-measure [latency] [restart] [idle MINUTES]\n");
            return 2;
        }
    }
    return status;
}
