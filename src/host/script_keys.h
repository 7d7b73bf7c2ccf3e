// Feeds a parsed key script to the virtual PC: untimed keys one at a time whenever the program
// waits for a key, timed keys when the PC's clock reaches their time.
#pragma once

#include <cstddef>

#include "host/key_script.h"
#include "pc/host_links.h"

namespace host {

class ScriptKeySource : public pc::KeySource {
  public:
    explicit ScriptKeySource(KeyScript script) : script_(std::move(script)) {}

    void poll_keys(pc::Pc& pc) override;
    bool wait_for_key(pc::Pc& pc) override;
    std::optional<double> next_key_time_s() const override;

  private:
    void type(pc::Pc& pc, const ScriptKey& key);

    KeyScript script_;
    std::size_t next_ = 0;
};

}  // namespace host
