// Feeds a parsed key script to the virtual PC: untimed keys one at a time whenever the program
// waits for a key, timed keys when the PC's clock reaches their time.
#pragma once

#include <cstddef>

#include "host/key_script.h"
#include "pc/host_links.h"

namespace host {

class ScriptKeySource : public pc::KeySource {
  public:
    explicit ScriptKeySource(KeyScript script) : script_(std::move(script)) { pass_time_marks(); }

    void poll_keys(pc::Pc& pc) override;
    bool wait_for_key(pc::Pc& pc) override;
    std::optional<double> next_key_time_s() const override;

  private:
    // Types the next key and moves on to the one after it.
    void type_next(pc::Pc& pc);
    void pass_time_marks();
    // When the next key is due; nullopt: when the program next waits for a key.
    std::optional<double> next_due_s() const;

    KeyScript script_;
    std::size_t next_ = 0;
    std::size_t next_time_ = 0;  // how many time marks begin at or before the next key
};

}  // namespace host
