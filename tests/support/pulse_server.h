// A private PulseAudio server for tests that need a real sound server: `pulseaudio -n` with a
// native-protocol socket and one null sink, in a temporary runtime folder of its own, so that
// programs started with its environment play into the sink, and its monitor can be recorded
// (parecord) or listened to. Nothing of the user's own sound setup is touched.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace testing_support {

// Which server speaks the PulseAudio protocol: PulseAudio itself, or PipeWire with its
// PulseAudio layer (pipewire, wireplumber and pipewire-pulse on a private D-Bus session).
enum class SoundServer { kPulseAudio, kPipeWire };

class PulseServer {
  public:
    // Starts the server and waits until `pactl info` answers; ok() tells whether it did, and
    // error() why not (a missing program, a server that did not come up: see its log).
    explicit PulseServer(SoundServer kind = SoundServer::kPulseAudio);
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;
    ~PulseServer();  // stops a recording still running, kills the server, removes its folder

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Why the tests that need this server cannot run here, or empty: the programs it needs.
    static std::string missing_programs(SoundServer kind = SoundServer::kPulseAudio);

    // What a child needs in its environment to use this server (and nothing else): PULSE_SERVER
    // and XDG_RUNTIME_DIR.
    const std::map<std::string, std::string>& environment() const { return environment_; }
    const std::string& sink() const { return sink_; }
    std::string monitor() const { return sink_ + ".monitor"; }
    const std::filesystem::path& folder() const { return folder_; }
    std::string log() const;  // the server's own log so far

    // Kills the server at once (SIGKILL), as a crash would; its clients lose it.
    void kill_server();
    // Stops the server where it is (SIGSTOP), as a server that hangs; its clients stall until
    // resume_server().
    void pause_server();
    void resume_server();
    // Starts it again on the same socket after kill_server(); false (see error()) when it did not
    // come up.
    bool restart();

    // Runs a client of this server (pactl, paplay, ...) to its end, at most `timeout`; its
    // standard output, or nullopt when it failed.
    std::optional<std::string> client(const std::vector<std::string>& args,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Plays a sound file into the sink with paplay and waits until it has been played.
    bool play(const std::filesystem::path& file,
              std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Records the sink's monitor (or the source named) with parecord into a WAV file (signed
    // 16-bit, `rate_hz`, `channels`) and returns once the recording stream is connected. One
    // recording at a time.
    bool start_recording(const std::filesystem::path& wav, unsigned rate_hz = 44100,
                         int channels = 1, const std::string& source = "");
    // Ends the recording and waits until the WAV file is complete.
    bool stop_recording();

  private:
    // Starts the server and waits until it answers; sets error_ when it did not.
    void launch();
    // The module line of the null sink the tests play into.
    std::string null_sink_module() const;

    SoundServer kind_;
    std::vector<std::string> command_;
    std::map<std::string, std::string> server_environment_;
    std::filesystem::path folder_;
    std::map<std::string, std::string> environment_;
    std::string sink_ = "quelm_test";
    std::string error_;
    std::optional<Process> server_;
    std::optional<Process> recorder_;
};

}  // namespace testing_support
