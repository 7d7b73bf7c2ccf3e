// The keyboard BIOS: a buffer of (scan code, character code) pairs, as function 10h returns them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "pc/key_pair.h"

namespace pc {

class KeyboardBios {
  public:
    void press(KeyPair key) { buffer_.push_back(key); }
    bool has_key() const { return !buffer_.empty(); }
    std::optional<KeyPair> peek() const {
        if (buffer_.empty()) return std::nullopt;
        return buffer_.front();
    }
    KeyPair take() {
        KeyPair key = buffer_.front();
        buffer_.pop_front();
        return key;
    }

  private:
    std::deque<KeyPair> buffer_;
};

}  // namespace pc
