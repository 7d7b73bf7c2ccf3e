/*
 * Runs the broker as a child process. Construction picks a port and start_on writes the
 * configuration, launches the program and polls until the port accepts a connection. process_ is
 * kept only after a successful start, and stop, start and restart all go by it. port_ holds the
 * last number tried and the folder outlives each process, so a restarted broker has the same
 * address and finds its saved sessions.
 */
#include "support/mosquitto_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

namespace testing_support {

namespace {

// A completed TCP connection is taken as the sign that the listener is up; it is closed at once,
// with no MQTT spoken.
bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// /usr/sbin is often not on an ordinary user's PATH, so the full path is tried before the name;
// start_on chooses in the same order.
bool have_mosquitto() {
    return access("/usr/sbin/mosquitto", X_OK) == 0 || have_program("mosquitto");
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The socket
// is closed before returning, so the number is not reserved. The result is 0 when no port could be
// had.
int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// When all five attempts fail nothing is thrown: process_ stays empty and running() says so.
MosquittoBroker::MosquittoBroker(BrokerOptions options) : options_(std::move(options)) {
    // Another program may take the port between its choice and the broker's bind: try others.
    for (int attempt = 0; attempt < 5 && !process_; ++attempt) start_on(free_loopback_port());
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

std::string MosquittoBroker::url() const {
    return (options_.certificate_file.empty() ? "mqtt://" : "mqtts://") +
           std::string("127.0.0.1:") + std::to_string(port_);
}

bool MosquittoBroker::start_on(int port) {
    port_ = port;
    {
        // The stream has a block of its own so that the file is flushed and closed before the
        // broker reads it.
        std::ofstream config(folder_.path("mosquitto.conf"));
        config << "per_listener_settings false\n"
               << "listener " << port << " 127.0.0.1\n"
               << "persistence true\n"
               << "persistence_location " << folder_.path("") << "\n"
               << "log_dest file " << folder_.path("mosquitto.log") << "\n"
               << "log_type error\nlog_type warning\nlog_type notice\n"
               << "max_queued_messages 10000\n";
        // Started as root, the broker would turn into the user "mosquitto", who cannot write
        // this folder: it stays the user who started it.
        if (const passwd* user = ::getpwuid(::geteuid()))
            config << "user " << user->pw_name << "\n";
        // Written out in both cases, because the broker's own default for anonymous clients
        // depends on its version.
        if (options_.password_file.empty()) {
            config << "allow_anonymous true\n";
        } else {
            config << "allow_anonymous false\npassword_file " << options_.password_file << "\n";
        }
        if (!options_.certificate_file.empty())
            config << "certfile " << options_.certificate_file << "\nkeyfile " << options_.key_file
                   << "\n";
    }
    const std::string program =
        access("/usr/sbin/mosquitto", X_OK) == 0 ? "/usr/sbin/mosquitto" : "mosquitto";
    process_ = std::make_unique<Process>(
        std::vector<std::string>{program, "-c", folder_.path("mosquitto.conf")},
        std::map<std::string, std::string>{}, folder_.path(""), folder_.path("output.txt"));
    // The wait also ends when the child exits, for example because the port was taken, instead of
    // using up the ten seconds. The next test then tells a listening broker from one that has
    // gone.
    const bool up = eventually([&] { return !process_->running() || accepts_connections(port); },
                               std::chrono::seconds(10));
    if (up && process_->running()) return true;
    process_.reset();
    return false;
}

// SIGTERM gives the broker time to save its state; SIGKILL follows only after ten seconds. With no
// process it does nothing, so the destructor may run after an explicit stop.
void MosquittoBroker::stop() {
    if (!process_) return;
    process_->signal(SIGTERM);
    if (!process_->wait(std::chrono::seconds(10))) process_->signal(SIGKILL);
    process_.reset();
}

// A broker already up counts as success; otherwise there is a single attempt on the last port.
bool MosquittoBroker::start() {
    return process_ || start_on(port_);
}

bool MosquittoBroker::restart() {
    stop();
    // The port was ours a moment ago; another program taking it now is a failed restart.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (start_on(port_)) return true;
        // 50 attempts with 0.1 s after each failure give the port about 5 s, besides the time the
        // attempts take.
        usleep(100'000);
    }
    return false;
}

// Messages printed before the log file is open can only be found in the captured output.
std::string MosquittoBroker::log() const {
    return read_file(folder_.path("mosquitto.log")) + read_file(folder_.path("output.txt"));
}

}  // namespace testing_support
