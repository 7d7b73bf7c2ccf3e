// The event trace of a run, kept in memory and written as one file at the end.
#pragma once

#include <string>

#include "io/output.h"
#include "pc/host_links.h"

namespace host {

class TraceRecorder : public pc::TraceSink {
  public:
    void line(std::string_view text) override {
        text_.append(text);
        text_.push_back('\n');
    }
    const std::string& text() const { return text_; }
    // Writes the trace to `output` and commits it.
    bool save(io::Output& output, std::string& error) const;

  private:
    std::string text_;
};

}  // namespace host
