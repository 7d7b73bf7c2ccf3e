// The keyboard BIOS: a buffer of (scan code, character code) pairs, as function 10h returns them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace pc {

struct KeyPair {
    std::uint8_t scan = 0;
    std::uint8_t chr = 0;
    friend bool operator==(KeyPair, KeyPair) = default;
};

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
