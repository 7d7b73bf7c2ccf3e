// The sign service as a process, quelmd with a WAV folder: how fast POST /play is answered with
// 100 clients at once, 1,000 queued plays drained through the WAV output (each exactly once, in
// order), its resident memory over 100,000 API calls, and the time from POST /play to the
// first block on the output with an empty queue. The service's state and its WAV folder are in
// a folder on the temporary file system.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

// Starts the real service as a child process and measures it from outside over HTTP. Each
// benchmark builds its own Service, which finds the port from the child's output, then stores the
// OPEN message before any call that plays it by name. Requests go through clients made by that
// object, the queue is polled until empty where a run must settle, and memory is read from /proc.
// The figure reported is the one handed to SetIterationTime, so starting and stopping the process
// stays out of it.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// quelmd started on a free port in a scratch folder, ended at destruction.
class Service {
  public:
    // Every failure here leaves port_ at 0, which is what ok() tests, so callers must check ok()
    // before using anything else. The child is given port 0 and its output goes to a file, which
    // is then polled for the address it prints.
    Service() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quelmd-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        std::filesystem::create_directory(folder_ / "wav");
        const std::string out = (folder_ / "out.txt").string();
        // argv holds pointers into these strings, so args must stay alive and unchanged until
        // posix_spawn has returned.
        std::vector<std::string> args = {QUELMD_BINARY,
                                         "--state-dir",
                                         (folder_ / "state").string(),
                                         "--wav-folder",
                                         (folder_ / "wav").string(),
                                         "--port",
                                         "0"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // This must follow the open of descriptor 1, so that stderr joins stdout in the same file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Waits at most 500 times 10 ms, about 5 s, for the address to appear.
        for (int i = 0; i < 500 && port_ == 0; ++i) {
            std::ifstream in(out);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            if (const auto at = text.find("127.0.0.1:"); at != std::string::npos)
                port_ = std::atoi(text.c_str() + at + 10);
            else
                usleep(10000);
        }
    }
    // The child is ended and reaped before the folder goes, because it keeps its state and WAVs
    // there. The test on pid_ matters: after a failed start it is -1, and kill with -1 would
    // signal every process this user may signal.
    ~Service() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::filesystem::path wav() const { return folder_ / "wav"; }
    // Each call makes a separate client with a connection of its own, which keep-alive holds open
    // between requests, so the later ones are timed without a connect. Nagle's delay is turned off
    // so that small requests go out at once.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        c.set_read_timeout(30);
        return c;
    }
    // The 6 is the length of "VmRSS:"; atol then skips the blanks and stops at the unit. The
    // result is -1 when there is no such line, as when the process has gone.
    long rss_kib() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }

  private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

bool put_open(const Service& s) {
    auto c = s.client();
    auto r =
        c.Put("/library/OPEN", R"({"runs": [{"font": 2, "text": "OPEN"}]})", "application/json");
    return r && r->status / 100 == 2;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the values by copy, so the caller's order survives the sort. They must not be empty, since
// size() - 1 would wrap. The index is cut down to a whole number: for 2000 values and p = 0.99,
// 0.99 * 1999 = 1979.01 picks element 1979.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Waits until the service has no play queued or playing.
bool drained(const Service& s, std::chrono::seconds within) {
    auto c = s.client();
    const auto until = Clock::now() + within;
    while (Clock::now() < until) {
        // A request that fails counts as not drained and is tried again until the deadline.
        auto r = c.Get("/queue?active=true");
        if (r && r->body == "[]") return true;
        usleep(5000);
    }
    return false;
}

// The iteration time is the 99th percentile of single POST latencies, not the time of the whole
// run.
void BM_ServicePostPlayWith100Clients(benchmark::State& state) {
    for (auto _ : state) {
        Service s;
        if (!s.ok() || !put_open(s)) return state.SkipWithError("quelmd did not start");
        constexpr int kClients = 100, kEach = 20;
        // One vector for each thread, so latencies are stored without a lock and merged after the
        // join.
        std::vector<std::vector<double>> latencies(kClients);
        std::atomic<int> ready{0}, failed{0};
        std::string why;
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                auto client = s.client();
                client.Get("/status");  // connected before the clock starts
                // Together with the spin below this is a barrier: no client posts until all 100
                // have connected, so the load starts at full width.
                ++ready;
                while (ready < kClients) std::this_thread::yield();
                for (int i = 0; i < kEach; ++i) {
                    const auto start = Clock::now();
                    auto r = client.Post("/play", R"({"name": "OPEN"})", "application/json");
                    latencies[c].push_back(ms_since(start));
                    if (!r || r->status != 202) {
                        // Just one thread sees 0 from the increment, so why has a single writer;
                        // it is read only after the joins.
                        if (failed++ == 0)
                            why = r ? std::to_string(r->status) + " " + r->body
                                    : "no answer: " + httplib::to_string(r.error());
                    }
                }
            });
        }
        for (std::thread& t : threads) t.join();
        if (failed)
            return state.SkipWithError(("a POST /play was not answered 202: " + why).c_str());
        std::vector<double> all;
        for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        state.SetIterationTime(percentile(all, 0.99) / 1000);
        state.counters["p50_ms"] = percentile(all, 0.50);
        state.counters["p99_ms"] = percentile(all, 0.99);
        state.counters["max_ms"] = percentile(all, 1.0);
        // The accepted plays are let out after the figures are taken, so this wait is not in them.
        drained(s, std::chrono::seconds(120));
    }
}
BENCHMARK(BM_ServicePostPlayWith100Clients)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The clock covers both posting the plays and draining them; the order is then checked from the
// queue's own records.
void BM_ServiceThousandPlaysThroughTheWavFolder(benchmark::State& state) {
    for (auto _ : state) {
        Service s;
        if (!s.ok() || !put_open(s)) return state.SkipWithError("quelmd did not start");
        auto c = s.client();
        const auto start = Clock::now();
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 1000; ++i) {
            auto r = c.Post("/play", R"({"name": "OPEN"})", "application/json");
            if (!r || r->status != 202) return state.SkipWithError("a play was refused");
            ids.push_back(json::parse(r->body)["id"]);
        }
        if (!drained(s, std::chrono::seconds(300))) return state.SkipWithError("not drained");
        state.SetIterationTime(ms_since(start) / 1000);
        auto r = c.Get("/queue?limit=1000");
        const json queue = json::parse(r->body);
        std::string last_ended;
        std::size_t sent = 0;
        // Stops at the first entry that breaks the rule, so sent is the length of the good run
        // from the start. An entry passes if its id is the one answered at that position, it took
        // one attempt, and it did not end before its predecessor; equal end times pass.
        for (std::size_t i = 0; i < queue.size(); ++i) {
            if (queue[i]["id"] != ids[i] || queue[i]["attempts"] != 1) break;
            if (queue[i]["state"] != "sent" || queue[i]["ended"].get<std::string>() < last_ended)
                break;
            last_ended = queue[i]["ended"];
            ++sent;
        }
        // The files are counted as well, so that a play written twice under another name would
        // show up too.
        std::size_t wavs = 0;
        for (const auto& f : std::filesystem::directory_iterator(s.wav()))
            wavs += f.path().extension() == ".wav";
        if (sent != 1000 || wavs != 1000)
            return state.SkipWithError("not every play was played exactly once, in order");
        state.counters["plays_per_s"] = 1000 / (ms_since(start) / 1000);
    }
}
BENCHMARK(BM_ServiceThousandPlaysThroughTheWavFolder)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ServiceRssOver100000Calls(benchmark::State& state) {
    for (auto _ : state) {
        Service s;
        if (!s.ok() || !put_open(s)) return state.SkipWithError("quelmd did not start");
        auto c = s.client();
        // Gives the GET of /queue/1 below a play to find.
        c.Post("/play", R"({"name": "OPEN"})", "application/json");
        long rss_10k = 0;
        const auto start = Clock::now();
        // The six calls take turns, so each is made 16,666 or 16,667 times. The PUT uses the same
        // name each time, and the POST is one expected to be refused.
        for (int i = 0; i < 100000; ++i) {
            switch (i % 6) {
                case 0:
                    c.Get("/status");
                    break;
                case 1:
                    c.Get("/library/OPEN");
                    break;
                case 2:
                    c.Get("/queue/1");
                    break;
                case 3:
                    c.Put("/library/SPARE", R"({"runs": [{"text": "SPARE"}]})", "application/json");
                    break;
                case 4:
                    c.Post("/play", R"({"runs": [{"text": "{moon}"}]})", "application/json");
                    break;  // 422
                case 5:
                    c.Get("/schedules");
                    break;
            }
            // The first reading comes after warm-up, so the gap between the two counters shows
            // growth under steady load.
            if (i == 10000) rss_10k = s.rss_kib();
        }
        state.SetIterationTime(ms_since(start) / 1000);
        state.counters["rss_10k_kib"] = static_cast<double>(rss_10k);
        state.counters["rss_100k_kib"] = static_cast<double>(s.rss_kib());
        state.counters["calls_per_s"] = 100000 / (ms_since(start) / 1000);
    }
}
BENCHMARK(BM_ServiceRssOver100000Calls)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// From POST /play to the first block's samples going to the output (its "block" event) and to
// the transfer's WAV in place, with an empty queue; the median of 50.
void BM_ServicePostPlayToFirstSample(benchmark::State& state) {
    for (auto _ : state) {
        Service s;
        if (!s.ok() || !put_open(s)) return state.SkipWithError("quelmd did not start");
        std::mutex mutex;
        std::condition_variable seen;
        // Counts the first blocks seen so far over all plays; guarded by mutex.
        int blocks_one = 0;
        std::atomic<bool> stop{false};
        std::thread events([&] {
            httplib::Client c("127.0.0.1", s.port());
            c.set_read_timeout(60);
            c.Get("/events", [&](const char* data, std::size_t length) {
                const std::string text(data, length);
                // The comma after the 1 keeps blocks 10, 11 and 12 from matching.
                if (text.find("\"block\":1,") != std::string::npos) {
                    std::lock_guard lock(mutex);
                    ++blocks_one;
                    seen.notify_all();
                }
                // Returning false ends the stream, but this runs only when data arrives, so
                // setting stop is not enough by itself.
                return !stop;
            });
        });
        // Gives the event stream time to connect before the first play. An event missed here would
        // leave the count one behind for every later wait.
        usleep(100000);
        auto c = s.client();
        std::vector<double> to_block, to_wav;
        for (int i = 0; i < 50; ++i) {
            const auto start = Clock::now();
            auto r = c.Post("/play", R"({"runs": [{"font": 5, "text": "{time:%H:%M}"}]})",
                            "application/json");
            if (!r || r->status != 202) return state.SkipWithError("refused");
            {
                std::unique_lock lock(mutex);
                // Play i needs i + 1 first blocks: the first play, i = 0, waits for a count of 1.
                // As the count is tested before sleeping, an event that came before the wait is
                // not lost.
                seen.wait_for(lock, std::chrono::seconds(10), [&] { return blocks_one > i; });
            }
            to_block.push_back(ms_since(start));
            char name[32];
            std::snprintf(name, sizeof name, "%08d.wav",
                          static_cast<int>(json::parse(r->body)["id"]));
            while (!std::filesystem::exists(s.wav() / name) && ms_since(start) < 10000) usleep(100);
            to_wav.push_back(ms_since(start));
            // The next play must find an empty queue, or its time would include the rest of this
            // one.
            drained(s, std::chrono::seconds(10));
        }
        // The order matters: stop is set first, then the play below causes an event whose callback
        // sees it, and only then can the join return.
        stop = true;
        c.Post("/play", R"({"name": "OPEN"})", "application/json");  // an event to end the stream
        events.join();
        state.SetIterationTime(percentile(to_block, 0.5) / 1000);
        state.counters["to_first_block_p50_ms"] = percentile(to_block, 0.5);
        state.counters["to_first_block_max_ms"] = percentile(to_block, 1.0);
        state.counters["to_wav_p50_ms"] = percentile(to_wav, 0.5);
    }
}
BENCHMARK(BM_ServicePostPlayToFirstSample)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
