// The report on standard output, piece by piece as it comes, where a failed write is an error
// worth its own exit status.
#pragma once

#include <string>

namespace receiver {

class Report {
  public:
    void write(const std::string& text);
    // The exit status once everything is written: 1 with the reason when a write failed.
    int finish(int status);

  private:
    std::string error_;
};

}  // namespace receiver
