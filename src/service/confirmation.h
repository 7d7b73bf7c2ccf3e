// --confirm SOURCE: while a play is heard, the receiver (quelm-decode --listen, the program
// beside quelmd) records SOURCE, a monitor of the output or a microphone by the sign, and
// decodes it; the play's outcome then holds the blocks it heard and the signal report.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace service {

class Confirmation {
  public:
    Confirmation(std::string receiver, std::string source)
        : receiver_(std::move(receiver)), source_(std::move(source)) {}
    ~Confirmation();

    // Starts listening, before the play starts; false with the reason.
    bool start(std::string& error);
    // After the play: waits a moment for the receiver to end by itself (it does after the last
    // block), ends it otherwise, and returns what it heard.
    nlohmann::json finish();

  private:
    std::string receiver_, source_;
    pid_t pid_ = -1;
    int output_fd_ = -1;
};

// The receiver next to the program running (`/proc/self/exe`'s folder), else on the PATH.
std::string receiver_program();

}  // namespace service
