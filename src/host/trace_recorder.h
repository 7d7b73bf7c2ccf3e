// The event trace of a run, kept in memory and written as one file at the end.
#pragma once

#include <string>

#include "pc/host_links.h"

namespace host {

class TraceRecorder : public pc::TraceSink {
  public:
    void line(std::string_view text) override {
        text_.append(text);
        text_.push_back('\n');
    }
    const std::string& text() const { return text_; }
    bool save(const std::string& path, std::string& error) const;

  private:
    std::string text_;
};

}  // namespace host
