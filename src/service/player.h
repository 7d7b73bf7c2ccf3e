// Plays one message the way the window does: the editor on a fresh virtual PC is given the
// message and F8 is typed; the card's samples go to a WAV file in a folder (one file a play,
// named by its queue id, written atomically), to the sound output in real time, or both. Without
// a sound output the transfer runs in virtual time, at once. Esc (abort) is typed into the
// editor. One play at a time, on the thread that calls play().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "message/message_file.h"
#include "service/play_outcome.h"
#include "service/sound_output.h"

namespace service {

struct PlayerOptions {
    std::string wav_folder;             // "" for none
    std::optional<std::string> device;  // the sound output ("" default), nullopt for none
    double level_db = 0;                // --level: the sound output's level
    std::string confirm_source;         // --confirm: the input the receiver listens to, or ""
};

class Player {
  public:
    explicit Player(PlayerOptions options);
    ~Player();

    // Called with the block (1 to 12) as each starts.
    using BlockSeen = std::function<void(int block)>;
    PlayOutcome play(std::int64_t id, const message::Message& message,
                     const std::atomic<bool>& abort, const BlockSeen& block_seen);
    // The WAV file a play writes, "" without a folder.
    std::string wav_path(std::int64_t id) const;
    bool has_sound_output() const { return options_.device.has_value(); }
    // Whether the sound output can be opened now (for a retry after it was lost).
    bool sound_output_ready(std::string& error);

  private:
    PlayerOptions options_;
    std::unique_ptr<SoundOutput> sound_;
};

}  // namespace service
