/*
 * Keeps a sound server running in a process group of its own under a temporary folder and drives
 * it with command-line clients. The constructor works out the folder, the client and server
 * environments and the command line once; launch() then starts the server from them, and restart()
 * does so again, so clients find the same socket. Failures are gathered in error_, whose emptiness
 * is what ok() reports and what start_recording() requires. Signals for the server go to the
 * negated process id, which reaches the whole group.
 */
#include "support/pulse_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/test_files.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Bounds both the wait for the server's first answer and the wait for a recording stream to
// connect.
constexpr auto kStartTimeout = 15s;
constexpr auto kStopTimeout = 5s;

}  // namespace

// Names just the programs that were not found, but the full package list for the kind. With only
// pulseaudio absent the text is "needs pulseaudio (Debian packages pulseaudio, pulseaudio-utils)".
std::string PulseServer::missing_programs(SoundServer kind) {
    std::vector<const char*> programs = {"pactl", "paplay", "parecord"};
    const char* packages = "pulseaudio, pulseaudio-utils";
    if (kind == SoundServer::kPulseAudio) {
        programs.push_back("pulseaudio");
    } else {
        programs.insert(programs.end(),
                        {"pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session"});
        packages = "pipewire, wireplumber, pipewire-pulse, dbus-daemon, pulseaudio-utils";
    }
    std::string missing;
    for (const char* program : programs) {
        if (!have_program(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
    }
    if (missing.empty()) return "";
    return "needs " + missing + " (Debian packages " + packages + ")";
}

// An early return leaves folder_ and server_ empty, which the destructor takes as nothing to stop
// or remove.
PulseServer::PulseServer(SoundServer kind) : kind_(kind) {
    error_ = missing_programs(kind);
    if (!error_.empty()) return;
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char folder[] = "/tmp/quelm-pulse-XXXXXX";
    if (!mkdtemp(folder)) {
        error_ = "cannot make a folder for the server";
        return;
    }
    folder_ = folder;
    const fs::path runtime = folder_ / "runtime";
    fs::create_directory(runtime);
    // A runtime folder under the XDG rules must be accessible to its owner alone.
    fs::permissions(runtime, fs::perms::owner_all);
    // PulseAudio is told this path in its module arguments below, while pipewire-pulse puts its
    // socket at pulse/native under XDG_RUNTIME_DIR by itself, so the path has to follow the kind.
    const std::string socket =
        (kind == SoundServer::kPulseAudio ? runtime / "native" : runtime / "pulse" / "native")
            .string();
    environment_ = {{"PULSE_SERVER", "unix:" + socket}, {"XDG_RUNTIME_DIR", runtime.string()}};

    // The server's own state (cookie, device database) goes to the private folder too.
    server_environment_ = {{"HOME", folder_.string()},
                           {"XDG_RUNTIME_DIR", runtime.string()},
                           {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                           {"XDG_STATE_HOME", (folder_ / "state").string()},
                           {"PULSE_SERVER", ""},
                           {"DBUS_SESSION_BUS_ADDRESS", ""},
                           {"DISPLAY", ""}};
    const std::string null_sink = null_sink_module();
    std::vector<std::string>& command = command_;
    // With -n the default startup script is skipped, so just the modules named here are loaded.
    // Staying in the foreground keeps the server the child that server_ signals and waits for, and
    // the idle time of -1 keeps it up between clients.
    if (kind == SoundServer::kPulseAudio) {
        // As root it warns that it is meant for the system mode, and runs as a per-user server
        // all the same.
        command = {"pulseaudio",
                   "-n",
                   "--daemonize=no",
                   "--exit-idle-time=-1",
                   "--system=no",
                   "--use-pid-file=no",
                   "--log-target=stderr",
                   "--load",
                   "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                   "--load",
                   null_sink};
    } else {
        // WirePlumber's Bluetooth monitor watches the login seats (/run/systemd), and
        // WirePlumber exits where there are none, as on a machine or container without
        // systemd; the test needs no Bluetooth.
        const fs::path bluetooth = folder_ / "config" / "wireplumber" / "bluetooth.lua.d";
        // This lies under the XDG_CONFIG_HOME given to the server, so the user's own WirePlumber
        // settings are neither read nor changed.
        fs::create_directories(bluetooth);
        std::ofstream(bluetooth / "60-off.lua") << "bluez_monitor.enabled = false\n";
        // The session manager needs a session bus; the null sink is made through the
        // PulseAudio layer once it answers.
        command = {"dbus-run-session", "--", "sh", "-c",
                   "pipewire & sleep 0.3; wireplumber & pipewire-pulse & wait"};
    }
    launch();
}

// PulseAudio takes this line as one --load argument; for PipeWire launch() splits it into words
// for pactl.
std::string PulseServer::null_sink_module() const {
    return "module-null-sink sink_name=" + sink_ + " format=s16le rate=44100 channels=2";
}

void PulseServer::launch() {
    const std::string null_sink = null_sink_module();
    server_.emplace(command_, server_environment_, folder_.string(),
                    (folder_ / "server.log").string());
    // A server that has already exited also ends the polling, so a failed start is reported at
    // once and not after the full 15 seconds. That is why running() is checked again below.
    const bool answered = eventually(
        [&] {
            return !server_->running() || client({"pactl", "info"}, 2s).has_value();
        },
        kStartTimeout);
    if (!answered || !server_->running()) {
        error_ = "the private sound server did not start; its log:\n" + log();
        return;
    }
    // PulseAudio loaded the sink from its command line. PipeWire's sink lives only as long as the
    // server, so it is made again at each launch, restarts included.
    if (kind_ == SoundServer::kPipeWire) {
        std::vector<std::string> load = {"pactl", "load-module"};
        std::stringstream words(null_sink);
        // pactl wants the module name and its settings as separate arguments: the line gives five
        // words, seven with "pactl load-module".
        for (std::string word; words >> word;) load.push_back(word);
        const bool made =
            client(load).has_value() && client({"pactl", "set-default-sink", sink_}).has_value();
        if (!made) error_ = "PipeWire's PulseAudio layer made no null sink; its log:\n" + log();
    }
}

void PulseServer::kill_server() {
    if (!server_) return;
    // The whole process group: PipeWire's parts outlive the session bus that started them.
    kill(-server_->pid(), SIGKILL);
    // Waiting here lets restart() begin only after the old server is gone, as both use the same
    // socket path.
    server_->wait(kStopTimeout);
    server_.reset();
}

void PulseServer::pause_server() {
    // SIGSTOP cannot be caught, and the stopped processes keep their sockets open, so clients see
    // silence and not a closed connection.
    if (server_) kill(-server_->pid(), SIGSTOP);
}

void PulseServer::resume_server() {
    if (server_) kill(-server_->pid(), SIGCONT);
}

bool PulseServer::restart() {
    kill_server();
    // launch() sets error_ on failure but does not clear it, so an old message would make a good
    // restart look failed.
    error_.clear();
    launch();
    return ok();
}

PulseServer::~PulseServer() {
    // Comes first, while the server still runs, so that parecord can complete its file.
    stop_recording();
    if (server_) {
        kill(-server_->pid(), SIGTERM);
        server_->wait(kStopTimeout);
        // SIGTERM gives the server time to end in order; this ends group members that outlived it.
        // A server still paused does not act on SIGTERM, so it takes this signal to end it.
        kill(-server_->pid(), SIGKILL);
    }
    server_.reset();
    if (!folder_.empty()) {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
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

bool PulseServer::start_recording(const fs::path& wav, unsigned rate_hz, int channels,
                                  const std::string& source) {
    // A recorder that failed or ended still occupies recorder_, so stop_recording() must be called
    // before another attempt.
    if (!ok() || recorder_) return false;
    recorder_.emplace(
        std::vector<std::string>{
            "parecord", "--device=" + (source.empty() ? monitor() : source), "--file-format=wav",
            "--format=s16le", "--rate=" + std::to_string(rate_hz),
            "--channels=" + std::to_string(channels), "--latency-msec=20", wav.string()},
        environment_, "", (folder_ / "parecord.log").string());
    // Recording starts once its stream is connected to the monitor.
    return eventually(
               [&] {
                   // A recorder that died ends the polling early; the running() check after it
                   // turns that into false.
                   if (!recorder_->running()) return true;
                   const std::optional<std::string> streams =
                       client({"pactl", "list", "short", "source-outputs"}, 2s);
                   return streams && !streams->empty();
               },
               kStartTimeout) &&
           recorder_->running();
}

// True only when parecord was still running and ended within the time limit after the signal. One
// that had already ended by itself gives false.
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
