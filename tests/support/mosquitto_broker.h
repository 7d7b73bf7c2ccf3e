// A real Mosquitto broker for a test: started on a free loopback port with its configuration,
// persistence and log in a folder of its own, stopped and started again on the same port, so
// that clients see a broker restart as they would in the field.
#pragma once

#include <memory>
#include <string>

#include "support/process.h"
#include "support/test_files.h"

namespace testing_support {

struct BrokerOptions {
    std::string password_file;  // from mosquitto_passwd; empty: anonymous clients allowed
    // TLS on the listener: the server's certificate and key (PEM).
    std::string certificate_file;
    std::string key_file;
};

class MosquittoBroker {
  public:
    explicit MosquittoBroker(BrokerOptions options = {});
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Whether it is listening (it failed to start when not).
    bool running() const { return process_ != nullptr; }
    int port() const { return port_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    std::string url() const;  // mqtt:// or mqtts://127.0.0.1:PORT
    // A clean stop (the broker saves its sessions and retained messages), then a start on the
    // same port; whether it listens again.
    void stop();
    bool start();
    bool restart();
    std::string log() const;

  private:
    bool start_on(int port);

    BrokerOptions options_;
    TempDir folder_;
    int port_ = 0;
    std::unique_ptr<Process> process_;
};

// Whether Debian's mosquitto broker is installed.
bool have_mosquitto();

// A port on 127.0.0.1 that no one listened on a moment ago.
int free_loopback_port();

}  // namespace testing_support
