// The editor's outside world in the window: SDL events become keys for the virtual PC, the page
// is presented when the program waits, window commands (Alt+Enter, Ctrl+F5, closing) are served,
// and the bell sounds. Between events the process sleeps in SDL's event wait. The title and its
// notes (window_title.h), the key script (script_feeder.h) and the output's release and retry
// (output_upkeep.h) are each kept by a part of their own.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/history/history_keys.h"
#include "host/keys/host_key.h"
#include "host/keys/key_script.h"
#include "host/message/message_keeper.h"
#include "host/playback/card_player.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/desktop_window.h"
#include "host/sdl/dropped_pictures.h"
#include "host/sdl/output_upkeep.h"
#include "host/sdl/script_feeder.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/window_title.h"
#include "pc/host_links.h"

namespace host::sdl {

class DesktopSession : public HostKeySource,
                       public HistoryKeys::Host,
                       public pc::BellSink,
                       public playback::Waiter {
  public:
    // `audio` and `player` are null when there is no sound card (an output that is not there
    // yet is opened when it can be).
    DesktopSession(DesktopWindow& window, AudioOutput* audio, playback::CardPlayer* player,
                   MessageKeeper& keeper, std::uint16_t data_segment)
        : window_(window),
          audio_(audio),
          player_(player),
          keeper_(keeper),
          data_segment_(data_segment),
          title_(window),
          script_(started_),
          upkeep_(audio) {}

    // Keys typed into the window at start-up: untimed keys one each time the program waits for
    // a key, a key after @S when S seconds have passed since the start.
    void type_script(KeyScript script) { script_.start(std::move(script)); }

    // Keys come whenever the user types them.
    pc::KeyDue next_key_due() const override { return {std::nullopt, true}; }
    void take_due_host_keys(pc::Pc& pc, bool waiting, std::vector<HostKey>& keys) override;
    void wait(pc::Pc& pc, int timeout_ms) override;
    double now_ms() override;
    void bell() override;
    // Shows `note` in the title for a few seconds.
    void show_note(const std::string& note);
    // Undo, paste and copy: their notes go to the title, copies to the clipboard.
    void note(const std::string& words) override { show_note(words); }
    void copy(const std::string& text) override;
    double now_s(const pc::Pc& pc) override;

    // The window was closed for good or a signal asked the program to end.
    bool ended() const { return ended_; }
    // When the first frame was on screen, for measurement.
    std::optional<std::chrono::system_clock::time_point> first_frame() const {
        return first_frame_;
    }

  private:
    using Clock = std::chrono::steady_clock;

    void handle(pc::Pc& pc, const SDL_Event& event);
    void handle_window_event(pc::Pc& pc, const SDL_WindowEvent& event);
    // Keys the translator completes go to keys_; Ctrl+Z, Ctrl+V and the like with their command.
    void feed_keys(const SDL_Event& event);
    void flush_keys();
    void queue_key(HostKey key);
    // Handles every event already waiting; the keys typed collect in keys_.
    void drain(pc::Pc& pc);
    // Ends the run if the window was closed or a signal came: unwinds the editor.
    void end_if_asked();
    void present(pc::Pc& pc);
    void close_requested(pc::Pc& pc);
    void take_screenshot(pc::Pc& pc);
    // A Ctrl+F5 waiting for the program to take the keys typed before it.
    void take_wanted_screenshot(pc::Pc& pc);
    // Ctrl+S: saves the message to its file (without one, to a new file here). True when saved.
    bool save(pc::Pc& pc);
    // Notes the message for the title and the recovery copy.
    void keep_message(pc::Pc& pc);
    // Types the script's next key into keys_ if it is due (script_feeder.h). True when one was.
    bool type_due_script_key(bool waiting);
    void refresh_title(const std::optional<playback::TransferProgress>& progress);
    // How long the idle wait may sleep before something timed is due; -1: until an event.
    int idle_timeout_ms();
    // Says in the title and on the terminal that a transfer lost its output, and what to try.
    void say_output_lost(const playback::TransferOutcome& outcome);
    // Opens a lost output again now and then (output_upkeep.h), and says when it is back.
    void retry_lost_audio();

    DesktopWindow& window_;
    AudioOutput* audio_;
    playback::CardPlayer* player_;
    MessageKeeper& keeper_;
    std::uint16_t data_segment_;
    Clock::time_point started_ = Clock::now();
    WindowTitle title_;
    ScriptFeeder script_;
    OutputUpkeep upkeep_;
    std::optional<Clock::time_point> recovery_due_;
    std::string message_title_;  // the message's part of the title
    SdlKeyTranslator translator_;
    std::vector<HostKey> keys_;
    DroppedPictures dropped_pictures_;  // put in when the program next waits for a key
    bool ended_ = false;
    bool present_wanted_ = false;
    bool screenshot_wanted_ = false;  // Ctrl+F5 pressed, not yet taken
    Clock::time_point last_present_{};
    std::optional<Clock::time_point> close_armed_until_;  // a second close quits (no dialog)
    std::optional<std::chrono::system_clock::time_point> first_frame_;
};

}  // namespace host::sdl
