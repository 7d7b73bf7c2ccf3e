#include "support/pulse_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kStartTimeout = 15s;
constexpr auto kStopTimeout = 5s;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

std::string PulseServer::missing_programs() {
    std::string missing;
    for (const char* program : {"pulseaudio", "pactl", "paplay", "parecord"}) {
        if (!have_program(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
    }
    if (missing.empty()) return "";
    return "needs " + missing + " (Debian packages pulseaudio, pulseaudio-utils)";
}

PulseServer::PulseServer() {
    error_ = missing_programs();
    if (!error_.empty()) return;
    char folder[] = "/tmp/quelm-pulse-XXXXXX";
    if (!mkdtemp(folder)) {
        error_ = "cannot make a folder for the server";
        return;
    }
    folder_ = folder;
    const fs::path runtime = folder_ / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string socket = (runtime / "native").string();
    environment_ = {{"PULSE_SERVER", "unix:" + socket}, {"XDG_RUNTIME_DIR", runtime.string()}};

    // The server's own state (cookie, device database) goes to the private folder too. As root
    // it warns that it is meant for the system mode, and runs as a per-user server all the same.
    const std::map<std::string, std::string> server_environment = {
        {"HOME", folder_.string()},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"XDG_CONFIG_HOME", (folder_ / "config").string()},
        {"XDG_STATE_HOME", (folder_ / "state").string()},
        {"PULSE_SERVER", ""},
        {"DBUS_SESSION_BUS_ADDRESS", ""},
        {"DISPLAY", ""}};
    server_.emplace(
        std::vector<std::string>{
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=no",
            "--use-pid-file=no", "--log-target=stderr", "--load",
            "module-native-protocol-unix auth-anonymous=1 socket=" + socket, "--load",
            "module-null-sink sink_name=" + sink_ + " format=s16le rate=44100 channels=2"},
        server_environment, folder_.string(), (folder_ / "server.log").string());
    const bool answered = eventually(
        [&] {
            return !server_->running() || client({"pactl", "info"}, 2s).has_value();
        },
        kStartTimeout);
    if (!answered || !server_->running()) {
        error_ = "the private PulseAudio server did not start; its log:\n" + log();
    }
}

PulseServer::~PulseServer() {
    stop_recording();
    if (server_ && server_->running()) {
        server_->signal(SIGTERM);
        server_->wait(kStopTimeout);
    }
    server_.reset();  // kills what is left of its process group
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

std::string PulseServer::log() const {
    return read_file(folder_ / "server.log");
}

std::optional<std::string> PulseServer::client(const std::vector<std::string>& args,
                                               std::chrono::milliseconds timeout) {
    return run(args, environment_, timeout);
}

bool PulseServer::play(const fs::path& file, std::chrono::milliseconds timeout) {
    return client({"paplay", "--device=" + sink_, file.string()}, timeout).has_value();
}

bool PulseServer::start_recording(const fs::path& wav, unsigned rate_hz, int channels) {
    if (!ok() || recorder_) return false;
    recorder_.emplace(
        std::vector<std::string>{"parecord", "--device=" + monitor(), "--file-format=wav",
                                 "--format=s16le", "--rate=" + std::to_string(rate_hz),
                                 "--channels=" + std::to_string(channels), "--latency-msec=20",
                                 wav.string()},
        environment_, "", (folder_ / "parecord.log").string());
    // Recording starts once its stream is connected to the monitor.
    return eventually(
               [&] {
                   if (!recorder_->running()) return true;
                   const std::optional<std::string> streams =
                       client({"pactl", "list", "short", "source-outputs"}, 2s);
                   return streams && !streams->empty();
               },
               kStartTimeout) &&
           recorder_->running();
}

bool PulseServer::stop_recording() {
    if (!recorder_) return false;
    bool finished = false;
    if (recorder_->running()) {
        recorder_->signal(SIGINT);  // parecord then completes the file and ends
        const std::optional<int> status = recorder_->wait(kStopTimeout);
        finished = status.has_value();
    }
    recorder_.reset();
    return finished;
}

}  // namespace testing_support
