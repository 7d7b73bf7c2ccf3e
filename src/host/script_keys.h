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

    pc::KeyDue next_key_due() const override;
    void take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) override;

  private:
    KeyScript script_;
    std::size_t next_ = 0;
};

}  // namespace host
