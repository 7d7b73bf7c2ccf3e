/*
 * Runs the sign service from its command line until an end signal arrives. service_main() hands
 * client commands to run_client(), answers help and version itself, and otherwise calls
 * run_service(). That turns the options into setups for the player and the HTTP API, takes the
 * state folder's lock, builds the parts so that each finds those it refers to, and starts their
 * threads. Its own thread then only waits for the signal and stops the parts again. The result is
 * the exit status: 2 for a bad command line, 1 for a failure, 0 after a signal.
 */
#include "service/service_main.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "host/playback/output_level.h"
#include "io/command_line.h"
#include "io/state_folder.h"
#include "service/client.h"
#include "service/http_api.h"
#include "service/mqtt/mqtt_options.h"
#include "service/mqtt_link.h"
#include "service/player.h"
#include "service/scheduler.h"
#include "service/sign_queue.h"
#include "service/store.h"
#include "service/token.h"

namespace service {
namespace {

// usage() spells out this port and the address below in its text, so a change here needs one
// there.
constexpr int kDefaultPort = 8917;
constexpr const char* kDefaultBind = "127.0.0.1";
constexpr int kMallocArenas = 2;

// Written by hand apart from the client's part: an option added to the table in service_main()
// does not show up here by itself.
std::string usage() {
    return "usage: quelmd [OPTIONS]\n"
           "       quelmd COMMAND [ARGS] [--url URL] [--token-file FILE]\n"
           "\n"
           "The sign service: it plays messages on the sign from its library, its queue\n"
           "and its schedules, and answers an HTTP API (GET /openapi.json describes it).\n"
           "  --state-dir DIR       where sign.db and the token live (default\n"
           "                        $STATE_DIRECTORY, else $XDG_STATE_HOME/quelm)\n"
           "  --bind ADDRESS        the address to answer on (default 127.0.0.1; any\n"
           "                        other asks every request for the token)\n"
           "  --port N              the port (default 8917; 0 picks a free one)\n"
           "  --output-device NAME  play through this sound output, by the name quelm\n"
           "                        lists it by ('default': the default one)\n"
           "  --level DB            the sound output's level, 0 dB (full) and below\n"
           "  --wav-folder DIR      write each transfer to DIR as a WAV file named by\n"
           "                        its id (alone: no sound, transfers at once)\n"
           "  --confirm SOURCE      record SOURCE (a monitor or a microphone) while\n"
           "                        playing and decode it with quelm-decode\n"
           "  --tls-cert FILE       serve HTTPS with this certificate (PEM) ...\n"
           "  --tls-key FILE        ... and its key\n"
           "  --web DIR             serve the web edition from DIR at /\n"
           "  --mqtt URL            take plays from an MQTT broker too (mqtt://HOST[:PORT]\n"
           "                        or mqtts://HOST[:PORT]) and publish the state there\n"
           "  --sign NAME           the sign's name on the broker (default: the host name)\n"
           "  --mqtt-groups A,B     the groups whose plays the sign takes too\n"
           "  --mqtt-credentials FILE\n"
           "                        username= and password= lines, mode 0600\n"
           "  --mqtt-ca FILE        the CA an mqtts:// broker's certificate is checked with\n"
           "  --mqtt-insecure       do not check an mqtts:// broker's certificate\n"
           "  --mqtt-prefix PREFIX  the topics' prefix (default quelm/)\n"
           "  --mqtt-discovery-prefix PREFIX\n"
           "                        Home Assistant's prefix (default homeassistant/)\n"
           "  --no-mqtt-discovery   do not announce the sign to Home Assistant\n"
           "  --mqtt-keepalive N    seconds between checks of an idle connection (30)\n"
           "  -h, --help            this help\n"
           "  --version             the version\n"
           "\n"
           "Commands, for a running service:\n" +
           client_usage() +
           "\n"
           "exit status: 0 ok, 1 the service refused or failed, 2 a bad command line\n";
}

int bad(const std::string& why) {
    std::cerr << "quelmd: " << why << "\n";
    return 2;
}

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be looked
// up does not.
bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string default_state_folder() {
    if (const char* dir = std::getenv("STATE_DIRECTORY"); dir && *dir) {
        // systemd may give several, separated by ':': the first is ours.
        const std::string all = dir;
        // "/var/lib/a:/var/lib/b" gives "/var/lib/a"; without a colon find() returns npos and
        // substr() takes the whole text.
        return all.substr(0, all.find(':'));
    }
    return io::state_folder();
}

int run_service(const io::CommandLine& line, const std::string& version) {
    // Every connection has a thread, and each thread's allocations would otherwise keep an
    // arena of their own: the virtual PC a check makes (a megabyte and its pages) then stays
    // resident in each. A few arenas shared keep the service small.
    mallopt(M_ARENA_MAX, kMallocArenas);
    const std::string state = line.value("--state-dir").value_or(default_state_folder());
    // The paths below are made as state + "/...", so an empty folder name would put the files at
    // the root of the file system.
    if (state.empty()) return bad("no state folder: give --state-dir DIR");
    if (!io::make_private_folders(state)) return bad("--state-dir: cannot make '" + state + "'");
    const std::string address = line.value("--bind").value_or(kDefaultBind);
    int port = kDefaultPort;
    if (auto text = line.value("--port")) {
        char* end = nullptr;
        const long n = std::strtol(text->c_str(), &end, 10);
        // Each test catches something else: strtol gives 0 for an empty text with nothing left
        // over, stops at the x of "80x", and returns the largest or smallest long on overflow,
        // which the range refuses. 0 is let through and leaves the choice of port to the system.
        if (text->empty() || *end != '\0' || n < 0 || n > 65535)
            return bad("--port: '" + text->substr(0, 40) + "' is not a port from 0 to 65535");
        port = static_cast<int>(n);
    }
    PlayerOptions outputs;
    if (auto folder = line.value("--wav-folder")) {
        if (!is_folder(*folder)) return bad("--wav-folder: '" + *folder + "' is no folder");
        outputs.wav_folder = *folder;
    }
    // Settles which of three cases holds: a named output, the default one (kept as ""), or none
    // (nullopt). None comes about only when --wav-folder is given without --output-device. --level
    // and --confirm below depend on this, so they are checked after it.
    if (auto device = line.value("--output-device")) {
        if (device->empty()) return bad("--output-device: an empty name");
        outputs.device = *device == "default" ? "" : *device;
    } else if (outputs.wav_folder.empty()) {
        outputs.device = "";  // the default output
    }
    if (auto level = line.value("--level")) {
        const host::playback::ParsedLevel parsed = host::playback::parse_level_db(*level);
        if (parsed.error) return bad("--level: " + *parsed.error);
        if (!outputs.device)
            return bad("--level sets a sound output's level: give --output-device too");
        outputs.level_db = parsed.db;
    }
    if (auto source = line.value("--confirm")) {
        if (source->empty()) return bad("--confirm: an empty source name");
        if (!outputs.device)
            return bad("--confirm listens to what a sound output plays: give --output-device too");
        outputs.confirm_source = *source;
    }
    ApiSetup setup;
    // The two differ exactly when one is given without the other.
    if (line.has("--tls-cert") != line.has("--tls-key"))
        return bad("--tls-cert and --tls-key go together");
    setup.tls_cert = line.value("--tls-cert").value_or("");
    setup.tls_key = line.value("--tls-key").value_or("");
    if (auto web = line.value("--web")) {
        if (!is_folder(*web)) return bad("--web: '" + *web + "' is no folder");
        setup.web_folder = *web;
    }
    auto mqtt_options = mqtt::mqtt_options_from(line);
    // Two layers: an error here means bad options, while a good result may still be empty, which
    // means that no broker is used. The inner one is tested further down, before the link is made.
    if (!mqtt_options) return bad(mqtt_options.error());
    const auto token = load_or_make_token(state + "/token");
    if (!token) {
        std::cerr << "quelmd: " << token.error() << "\n";
        return 1;
    }
    // The token is loaded or made above for any address, so a token file that fails stops the
    // service on loopback too. Only for other addresses does it reach the API's setup, which makes
    // requests need it.
    const bool loopback = is_loopback(address);
    if (!loopback) setup.token = *token;
    // What is not in use is null and not an empty string. Of the token and TLS it says only
    // whether they are on.
    setup.about = {
        {"version", version},
        {"wav_folder",
         outputs.wav_folder.empty() ? nlohmann::json() : nlohmann::json(outputs.wav_folder)},
        {"output_device",
         outputs.device ? nlohmann::json(outputs.device->empty() ? "default" : *outputs.device)
                        : nlohmann::json()},
        {"token_required", !loopback},
        {"tls", !setup.tls_cert.empty()},
        {"confirm", outputs.confirm_source.empty() ? nlohmann::json()
                                                   : nlohmann::json(outputs.confirm_source)}};

    // The end signals are taken by this thread alone, once everything else runs.
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    sigaddset(&ends, SIGHUP);
    // Has to come before the threads below are started, since a thread inherits the mask of the
    // one that starts it. In a thread with these signals open, the default action would end the
    // process without the orderly stop at the end.
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    // Writing to a connection the other side has closed then fails with an error; by default the
    // signal would end the whole service.
    signal(SIGPIPE, SIG_IGN);

    // One service to a state folder: a second would play the same queue.
    const std::string lock_path = state + "/sign.lock";
    // The descriptor is left open on purpose, as the lock lasts as long as it does and goes with
    // the process. O_CLOEXEC keeps it from programs the service starts, which could otherwise hold
    // the lock after the service has ended. The file stays behind, and its mere presence locks
    // nothing.
    const int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        std::cerr << "quelmd: cannot open '" << lock_path << "': " << std::strerror(errno) << "\n";
        return 1;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        std::cerr << "quelmd: another quelmd uses the state folder '" << state << "'\n";
        return 1;
    }

    try {
        // The order of these declarations matters: each part keeps references to earlier ones, and
        // they are destroyed in reverse, so no part outlives what it refers to.
        Store store(state + "/sign.db");
        Player player(outputs);
        SignQueue queue(store, player);
        Scheduler scheduler(store, queue);
        std::unique_ptr<MqttLink> mqtt;
        if (*mqtt_options) {
            auto made = MqttLink::make(**mqtt_options, queue, store, version);
            if (!made) return bad(made.error());
            mqtt = std::move(*made);
            mqtt->set_schedules([&scheduler] { return scheduler.state(std::time(nullptr)); });
            // A plain pointer to the link, good for as long as the API may ask: the API is
            // declared after the link and so destroyed before it. It must be set before the setup
            // is handed to the API.
            setup.mqtt_status = [link = mqtt.get()] { return link->status(); };
        }
        HttpApi api(store, queue, scheduler, setup);
        std::string error;
        // Bound before the queue starts, so a port already taken ends the service before it plays
        // anything.
        if (!api.bind(address, port, error)) {
            std::cerr << "quelmd: " << error << "\n";
            return 1;
        }
        // The queue comes first because the scheduler, the broker link and the API all hand it
        // plays.
        queue.start();
        scheduler.start();
        if (mqtt) mqtt->start();
        std::thread server([&] { api.run(); });
        const std::string scheme = setup.tls_cert.empty() ? "http" : "https";
        // The port is asked of the API, since with --port 0 it is known only after binding; endl
        // flushes, so a program reading through a pipe gets the line at once.
        std::cout << "quelmd: listening on " << scheme << "://" << address << ":" << api.port()
                  << "/" << std::endl;
        if (!loopback)
            std::cerr << "quelmd: bound to " << address
                      << ", not a loopback address: every request needs the token in '" << state
                      << "/token' (Authorization: Bearer TOKEN)" << std::endl;
        int signal_number = 0;
        // Also takes a signal that arrived during the start: being blocked, it stayed pending
        // until now.
        sigwait(&ends, &signal_number);
        // The sources of plays are stopped before the queue that takes them. The server thread has
        // to be joined here, as destroying a std::thread still joinable ends the program.
        if (mqtt) mqtt->stop();
        api.stop();
        server.join();
        scheduler.stop();
        queue.stop();
    } catch (const std::exception& e) {
        std::cerr << "quelmd: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int service_main(const std::vector<std::string>& args, const std::string& version) {
    // Only the first argument can name a client command; one placed after an option is not looked
    // for here.
    if (!args.empty() && is_client_command(args[0])) return run_client(args);
    // The options with a value carry a word for what it is; --help and --version have none. The
    // MQTT options are defined elsewhere and added to a copy, as this table is constant.
    static constexpr io::OptionSpec kTable[] = {{"--help", {}, "-h"},
                                                {"--version"},
                                                {"--state-dir", "a folder"},
                                                {"--bind", "an address"},
                                                {"--port", "a port"},
                                                {"--output-device", "a device name"},
                                                {"--wav-folder", "a folder"},
                                                {"--tls-cert", "a file"},
                                                {"--tls-key", "a file"},
                                                {"--web", "a folder"},
                                                {"--confirm", "an audio input"},
                                                {"--level", "decibels"}};
    std::vector<io::OptionSpec> table(std::begin(kTable), std::end(kTable));
    for (const auto& spec : mqtt::mqtt_option_specs()) table.push_back(spec);
    auto line = io::parse_command_line(args, table);
    if (!line) return bad(line.error() + "\nTry 'quelmd --help'.");
    // Looked at only after the whole line has been parsed, so a line with an error in it returns 2
    // even when it contains --help.
    if (line->has("--help")) {
        std::cout << usage();
        return 0;
    }
    if (line->has("--version")) {
        std::cout << "quelmd " << version << "\n";
        return 0;
    }
    // A mistyped command ends up here as an operand and is refused, where it would otherwise start
    // the service.
    if (!line->operands.empty())
        return bad("'" + line->operands[0].substr(0, 40) + "' is no command\nTry 'quelmd --help'.");
    return run_service(*line, version);
}

}  // namespace service
