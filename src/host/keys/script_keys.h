// Feeds a parsed key script to the virtual PC: untimed keys one at a time whenever the program
// waits for a key, timed keys when the PC's clock reaches their time.
#pragma once

#include <cstddef>
#include <optional>

#include "host/keys/host_key.h"
#include "host/keys/key_script.h"
#include "pc/host_links.h"

namespace host {

class ScriptKeySource : public HostKeySource {
  public:
    explicit ScriptKeySource(KeyScript script) : script_(std::move(script)) { pass_time_marks(); }

    pc::KeyDue next_key_due() const override;
    void take_due_host_keys(pc::Pc& pc, bool waiting, std::vector<HostKey>& keys) override;

  private:
    // Hands over the next key and moves on to the one after it.
    void take_next(std::vector<HostKey>& keys);
    void pass_time_marks();
    // When the next key is due; nullopt: when the program next waits for a key.
    std::optional<pc::ClockTime> next_due() const;

    KeyScript script_;
    std::size_t next_ = 0;
    std::size_t next_time_ = 0;  // how many time marks begin at or before the next key
};

}  // namespace host
