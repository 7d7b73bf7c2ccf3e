// The key source of long generated runs (the property test, the soak tool, the fuzzers): one
// key each time the program waits on an empty key buffer, from the run's own generator, and now
// and then an Esc at a clock time, which aborts a transfer if one still plays then.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/pc.h"

namespace testing_support {

class GeneratedKeys : public pc::KeySource {
  public:
    // The key to type now that the program waits for one, or nullopt to end the run.
    virtual std::optional<pc::KeyPair> next_key(pc::Pc& pc) = 0;

    // An Esc when the clock reaches `at`, unless the program waits for a key before then.
    void abort_at(pc::ClockTime at) { abort_at_ = at; }
    // The Escs that came while a transfer played.
    std::uint64_t aborts() const { return aborts_; }

    pc::KeyDue next_key_due() const override { return {abort_at_, !ended_}; }
    void take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) override {
        if (abort_at_ && pc.clock().reached(*abort_at_)) {
            keys.push_back(kEsc);
            abort_at_.reset();
            ++aborts_;
        }
        if (!waiting || ended_) return;
        abort_at_.reset();  // the transfer ended before its Esc was due
        if (const std::optional<pc::KeyPair> key = next_key(pc)) {
            keys.push_back(*key);
        } else {
            ended_ = true;
        }
    }

    static constexpr pc::KeyPair kEsc{0x01, 0x1B};

  protected:
    // A new run on the same source: no Esc pending, keys wanted again.
    void restart() {
        abort_at_.reset();
        ended_ = false;
    }

  private:
    std::optional<pc::ClockTime> abort_at_;
    std::uint64_t aborts_ = 0;
    bool ended_ = false;
};

}  // namespace testing_support
