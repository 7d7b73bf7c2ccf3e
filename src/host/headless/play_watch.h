// What a headless --play run watches while it plays: how each transfer ended (the player tells
// when the program next waits for a key) and, on a terminal, the progress on standard error.
#pragma once

#include <string>
#include <vector>

#include "host/headless/headless_audio.h"
#include "host/playback/card_player.h"
#include "pc/host_links.h"

namespace host {

// Hands every request to `keys`, and first, when the program waits for a key, takes the outcome
// of the transfer that ran before.
class TransferOutcomes : public pc::KeySource {
  public:
    TransferOutcomes(pc::KeySource& keys, playback::CardPlayer& player)
        : keys_(keys), player_(player) {}

    pc::KeyDue next_key_due() const override { return keys_.next_key_due(); }
    void take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) override;

    // Takes the outcome of a transfer still open (the program ended in it).
    void finish();
    // Why the run did not send every transfer whole, one line a transfer; empty when it did.
    std::vector<std::string> failures() const;

  private:
    pc::KeySource& keys_;
    playback::CardPlayer& player_;
    std::vector<playback::TransferOutcome> outcomes_;
};

// The audio's wait, with a line of progress on standard error while a transfer plays, when that
// is a terminal ("sending block 3 of 12, 0:08 left").
class ProgressWaiter : public playback::Waiter {
  public:
    ProgressWaiter(HeadlessAudio& audio, playback::CardPlayer& player);
    ~ProgressWaiter() override { clear(); }

    void wait(pc::Pc& pc, int timeout_ms) override;
    double now_ms() override { return audio_.now_ms(); }
    // Takes the progress line off the terminal.
    void clear();

  private:
    HeadlessAudio& audio_;
    playback::CardPlayer& player_;
    bool terminal_;
    std::string shown_;
};

}  // namespace host
