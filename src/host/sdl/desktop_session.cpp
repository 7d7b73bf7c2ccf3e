/*
 * Turns SDL events into keys for the editor and does the window's own chores while the editor
 * waits for a key. take_due_host_keys is the main path: it handles waiting events, then, if the
 * program waits, repeats upkeep, redraw and a timed sleep until keys_ holds something to hand
 * over. wait is the short form with the caller's timeout, and leaves what was typed in keys_ for
 * the next hand-over. Handlers set flags such as ended_ and present_wanted_ that are acted on
 * later, so the run is ended in one place, end_if_asked, by an exception. Deadlines kept in
 * members decide how long idle_timeout_ms lets the process sleep.
 */
#include "host/sdl/desktop_session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "data_area.h"
#include "host/message/editor_message.h"
#include "host/message/time_named_file.h"
#include "host/playback/progress_strip.h"
#include "host/recordings/screenshot.h"
#include "host/sdl/desktop_bell.h"
#include "host/sdl/end_signals.h"
#include "host/sdl/window_manager.h"
#include "io/output.h"
#include "io/words.h"
#include "pc/keyboard_bios.h"
#include "pc/pc.h"

namespace host::sdl {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(100);  // while a transfer plays
constexpr auto kNoteShown = std::chrono::seconds(4);
constexpr auto kCloseAgainWithin = std::chrono::seconds(5);
constexpr int kAudioDrainPollMs = 50;
constexpr auto kReleaseAudioAfter = std::chrono::seconds(1);  // idle that long: let the device go
constexpr auto kRetryLostAudioEvery = std::chrono::seconds(2);
constexpr std::uint64_t kFillsOfAResumedOutput = 3;
constexpr const char* kWhatToTry =
    "start the sound server again or plug the device back in; F8 tries it again";

// The values double as the button ids of the dialog and are cast back from its answer, so they
// must stay distinct.
enum class CloseChoice { kSave, kDiscard, kKeepEditing };

// Asks what to do with the unsaved message before the window closes. nullopt: no dialog could
// be shown.
std::optional<CloseChoice> ask_before_closing(SDL_Window* parent, const std::string& name) {
    // Escape keeps editing and Return saves; Discard has no default key, so the choice that loses
    // text takes a deliberate pick.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(CloseChoice::kKeepEditing),
         "Keep editing"},
        {0, static_cast<int>(CloseChoice::kDiscard), "Discard"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, static_cast<int>(CloseChoice::kSave), "Save"},
    };
    // Lines of their own, for the dialog draws each line as it is, however long.
    std::error_code ignored;
    // The error_code form of current_path does not throw; if the folder cannot be read, its line
    // is just empty.
    const std::string text =
        name.empty() ? "The message is not saved in any file yet.\nSave it before quitting?\n\n"
                       "Save puts it in a new file in the folder\n" +
                           io::escaped_text(std::filesystem::current_path(ignored).string())
                     : "The message has changes that are not saved in\n" + io::escaped_text(name) +
                           ".\nSave them before quitting?";
    // SDL places a dialog over its parent counting the parent's place twice, which puts it off
    // the screen when no window manager places it instead; without one it is centred on the
    // screen.
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING,
                                 has_window_manager(parent) ? parent : nullptr,
                                 "Quit QUELM editor?",
                                 text.c_str(),
                                 SDL_arraysize(buttons),
                                 buttons,
                                 nullptr};
    // Starts as the harmless answer, so a dialog that reports success without setting a button
    // leaves the editor running.
    int chosen = static_cast<int>(CloseChoice::kKeepEditing);
    // Raised only around the blocking call and lowered before the result is looked at, so the
    // failure return below cannot leave it set.
    set_in_native_dialog(true);
    const int shown = SDL_ShowMessageBox(&box, &chosen);
    set_in_native_dialog(false);
    if (shown != 0) {
        std::cerr << "quelm: cannot show the dialog that asks before quitting: " << SDL_GetError()
                  << "\n";
        return std::nullopt;
    }
    return static_cast<CloseChoice>(chosen);
}

}  // namespace

// Appends to `keys` and empties keys_. With `waiting` false it makes one pass and may add nothing;
// with `waiting` true it returns only once there is a key, or leaves by the exception from
// end_if_asked.
void DesktopSession::take_due_host_keys(pc::Pc& pc, bool waiting, std::vector<HostKey>& keys) {
    if (const auto outcome = waiting && player_ ? player_->end_transfer() : std::nullopt) {
        present_wanted_ = true;
        if (outcome->output_lost) say_output_lost(*outcome);
    }
    drain(pc);
    // Types all timed script keys that are overdue, in order. An untimed key stops the loop, and
    // the keys after it wait behind it.
    while (type_due_script_key(false)) {
    }
    while (waiting && keys_.empty()) {
        end_if_asked();
        // Done before keep_message, so a change the pictures make to the message is seen in the
        // same round.
        if (!dropped_pictures_.empty()) show_note(dropped_pictures_.put_in(pc, data_segment_));
        take_wanted_screenshot(pc);
        keep_message(pc);
        present(pc);  // also takes a note off the title when its time is up
        release_audio_when_idle();
        retry_lost_audio();
        // Comes after the upkeep and redraw, so an untimed script key is typed only when the
        // program stands waiting, one for each wait.
        if (type_due_script_key(true)) break;
        SDL_Event event;
        const int timeout_ms = idle_timeout_ms();
        const int got =
            timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
        // No event means a deadline passed; the next round of the loop does whatever was due.
        if (got) handle(pc, event);
        drain(pc);
    }
    // The last drain may have brought both a key and a request to end. The end wins, and the keys
    // are not handed over.
    end_if_asked();
    keys.insert(keys.end(), keys_.begin(), keys_.end());
    keys_.clear();
}

void DesktopSession::wait(pc::Pc& pc, int timeout_ms) {
    // Redraws at least every 100 ms even if no event asked for it, which keeps the progress strip
    // and the time left in the title moving.
    if (present_wanted_ || Clock::now() - last_present_ >= kFrameInterval) present(pc);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout_ms)) handle(pc, event);
    drain(pc);
    end_if_asked();
}

double DesktopSession::now_ms() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

void DesktopSession::bell() {
    // The desktop's bell is the fallback both without a sound card and when the card's output does
    // not take the bell.
    if (audio_ && audio_->bell()) return;
    ring_desktop_bell(window_.sdl());
}

void DesktopSession::drain(pc::Pc& pc) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(pc, event);
    // With the event queue empty, keys the translator still holds are given out now instead of
    // staying behind until another event.
    flush_keys();
    // The strip said how the transfer ended until this key.
    if (!keys_.empty() && player_ && player_->forget_outcome()) present_wanted_ = true;
    take_wanted_screenshot(pc);
    if (present_wanted_) present(pc);
}

void DesktopSession::take_wanted_screenshot(pc::Pc& pc) {
    // Waits until both stages are empty: keys collected here and keys in the virtual keyboard that
    // the program has not read. The request stays set until then.
    if (!screenshot_wanted_ || !keys_.empty() || pc.keyboard().has_key()) return;
    screenshot_wanted_ = false;
    take_screenshot(pc);
}

void DesktopSession::handle(pc::Pc& pc, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // Only marks the end; the events behind this one are still handled before end_if_asked
            // throws.
            ended_ = true;
            break;  // a signal, or the desktop session ends
        case SDL_WINDOWEVENT:
            handle_window_event(pc, event.window);
            break;
        case SDL_AUDIODEVICEREMOVED:
            // Only the playback device in use counts. Testing lost() first keeps a second removal
            // event from repeating the note.
            if (audio_ && !event.adevice.iscapture && event.adevice.which == audio_->device() &&
                !audio_->lost()) {
                audio_->mark_lost();
                show_note("the sound output went away - " + std::string(kWhatToTry));
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            const bool ctrl = key.mod & KMOD_CTRL, alt = key.mod & KMOD_ALT;
            // Window commands return before feed_keys, so the editor never gets the key press; the
            // release still reaches the translator. Repeats are swallowed too, or a held key would
            // flip the window back and forth.
            if (key.scancode == SDL_SCANCODE_RETURN && alt && !ctrl) {
                if (!event.key.repeat) window_.toggle_fullscreen();
                return;
            }
            if (key.scancode == SDL_SCANCODE_F5 && ctrl && !alt) {
                // Taken once the program has every key typed before it, so the page shows them.
                if (!event.key.repeat) screenshot_wanted_ = true;
                return;
            }
            if (key.scancode == SDL_SCANCODE_S && ctrl && !alt) {
                if (!event.key.repeat) save(pc);
                return;
            }
            feed_keys(event);
            break;
        }
        case SDL_DROPFILE:
            dropped_pictures_.take(event.drop);
            break;
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            feed_keys(event);
            break;
        default:
            break;
    }
}

void DesktopSession::handle_window_event(pc::Pc& pc, const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            close_requested(pc);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            // The window's old contents can no longer be relied on, so the next present draws
            // everything and not just the rows that changed.
            window_.invalidate();
            present_wanted_ = true;
            break;
        default:
            break;
    }
}

void DesktopSession::close_requested(pc::Pc& pc) {
    // Keys typed but not yet taken by the editor may change the message: ask as if they had.
    flush_keys();
    const bool keys_pending = !keys_.empty() || pc.keyboard().has_key();
    // Closes without asking only if no key is still on its way and the keeper finds nothing
    // unsaved.
    if (!keys_pending && !keeper_.unsaved(read_message(pc, data_segment_))) {
        ended_ = true;
        return;
    }
    // Armed only after a dialog failed to appear, so where dialogs work each close with unsaved
    // text asks again.
    if (close_armed_until_ && Clock::now() < *close_armed_until_) {
        ended_ = true;  // the recovery copy keeps the message
        return;
    }
    const std::string name =
        keeper_.file() ? std::filesystem::path(*keeper_.file()).filename().string() : "";
    if (const std::optional<CloseChoice> choice = ask_before_closing(window_.sdl(), name)) {
        present_wanted_ = true;
        if (*choice == CloseChoice::kSave) {
            // A failed save leaves ended_ false: the window stays open and the title shows why.
            ended_ = save(pc);
        } else if (*choice == CloseChoice::kDiscard) {
            keeper_.discard();
            ended_ = true;
        }
        return;
    }
    // No dialog could be shown: a second close soon after quits.
    close_armed_until_ = Clock::now() + kCloseAgainWithin;
    show_note("the message is not saved - close again to quit (a recovery copy keeps it)");
}

// An empty path from the keeper means failure, with the reason in `error`. A warning can come with
// a successful save and goes only to the terminal.
bool DesktopSession::save(pc::Pc& pc) {
    const message::Message now = read_message(pc, data_segment_);
    std::string error, warning;
    const std::string path = keeper_.save(now, error, warning);
    message_title_ = keeper_.title(now);
    if (path.empty()) {
        std::cerr << "quelm: " << error << "\n";
        show_note("not saved: " + error);
        return false;
    }
    if (!warning.empty()) std::cerr << "quelm: " << warning << "\n";
    show_note("saved as " + io::escaped_text(std::filesystem::absolute(path).string()));
    return true;
}

void DesktopSession::feed_keys(const SDL_Event& event) {
    std::vector<pc::KeyPair> pairs;
    translator_.feed(event, pairs);
    HostCommand command = HostCommand::kNone;
    if (event.type == SDL_KEYDOWN) {
        // SDL's scancodes follow the USB HID usage numbers, so the scancode can be looked up
        // directly.
        if (const std::optional<Key> key = key_from_hid_usage(event.key.keysym.scancode))
            command = host_command(*key, modifiers_of(event.key.keysym.mod));
    }
    // One event can give several key pairs, or none. The command rides on the last pair, so it is
    // carried out once: with two pairs, the first gets kNone and the second the command. With no
    // pairs it is dropped.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        queue_key({pairs[i], i + 1 == pairs.size() ? command : HostCommand::kNone, {}});
    if (const std::string typed_note = translator_.take_note(); !typed_note.empty())
        show_note(typed_note);
}

void DesktopSession::flush_keys() {
    std::vector<pc::KeyPair> pairs;
    translator_.flush(pairs);
    for (const pc::KeyPair pair : pairs) queue_key({pair, HostCommand::kNone, {}});
}

void DesktopSession::queue_key(HostKey key) {
    // The clipboard is read when the key is queued, so a later change to it does not alter this
    // paste. SDL hands over a copy that must be freed; if it gives null, the text stays empty.
    if (key.command == HostCommand::kPaste) {
        if (char* text = SDL_GetClipboardText()) {
            key.text = text;
            SDL_free(text);
        }
    }
    keys_.push_back(std::move(key));
}

void DesktopSession::copy(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0)
        std::cerr << "quelm: cannot copy to the clipboard: " << SDL_GetError() << "\n";
}

double DesktopSession::now_s(const pc::Pc&) {
    return std::chrono::duration<double>(Clock::now() - started_).count();
}

void DesktopSession::keep_message(pc::Pc& pc) {
    const message::Message now = read_message(pc, data_segment_);
    // The keeper returns the time it next wants to be called; idle_timeout_ms wakes the loop for
    // it.
    recovery_due_ = keeper_.watch(now, Clock::now());
    message_title_ = keeper_.title(now);
}

bool DesktopSession::type_due_script_key(bool waiting) {
    if (next_script_key_ >= script_.keys.size()) return false;
    // A timed key is due once its moment has come, whether or not the program waits; an untimed
    // one is due only when it waits.
    const std::optional<Clock::time_point> at = next_script_key_time();
    const bool due = at ? Clock::now() >= *at : waiting;
    if (!due) return false;
    const ScriptKey& key = script_.keys[next_script_key_];
    queue_key({key.key, key.command, {}});
    ++next_script_key_;
    return true;
}

std::optional<DesktopSession::Clock::time_point> DesktopSession::next_script_key_time() const {
    // An empty result means either that the script is finished or that the next key has no time of
    // its own.
    if (next_script_key_ >= script_.keys.size()) return std::nullopt;
    const std::optional<pc::ClockTime> at = script_.time_of(next_script_key_);
    if (!at) return std::nullopt;
    // The window's keys follow the wall clock from the start; a billion seconds is never.
    constexpr std::uint64_t kNeverS = 1'000'000'000;
    constexpr std::uint64_t kAttosecondsPerNs = pc::kAttosecondsPerSecond / 1'000'000'000;
    // The cap keeps the sum in range: a billion seconds is 10^18 ns, while a signed 64-bit count
    // holds about 9.2 x 10^18.
    const std::chrono::seconds whole(std::min(at->seconds, kNeverS));
    const std::chrono::nanoseconds part(at->attoseconds / kAttosecondsPerNs);
    return started_ + std::chrono::duration_cast<Clock::duration>(whole + part);
}

void DesktopSession::end_if_asked() {
    if (!ended_) return;
    if (audio_) audio_->drop_queued();  // silence at once
    // Unwinds through take_due_host_keys or wait into the code that called them. ended_ stays set,
    // so a further call would throw again.
    throw pc::PowerOff{};
}

void DesktopSession::present(pc::Pc& pc) {
    window_.present(pc.video(),
                    player_ ? player_->strip() : playback::draw_progress_strip(std::nullopt));
    refresh_title(player_ ? player_->progress() : std::nullopt);
    last_present_ = Clock::now();
    present_wanted_ = false;
    if (!first_frame_) first_frame_ = std::chrono::system_clock::now();
}

void DesktopSession::take_screenshot(pc::Pc& pc) {
    std::string error;
    const std::string name = claim_name_by_time("png", error);
    std::optional<std::vector<io::Output>> output;
    if (!name.empty()) output = io::open_outputs({{"Ctrl+F5", name}}, {}, error);
    if (output && host::save_screenshot(pc.video(), output->front(), error)) {
        show_note("screenshot saved as " + (std::filesystem::current_path() / name).string());
    } else {
        std::error_code ignored;  // the name claimed stays free when nothing went into it
        // On an error file_size gives the largest value, not 0, so only a file that exists and is
        // empty is removed.
        if (!name.empty() && std::filesystem::file_size(name, ignored) == 0) unlink(name.c_str());
        std::cerr << "quelm: " << error << "\n";
        show_note("screenshot failed: " + error);
    }
}

void DesktopSession::show_note(const std::string& note) {
    note_ = note;
    // A new note replaces the one showing and starts the four seconds afresh.
    note_until_ = Clock::now() + kNoteShown;
    refresh_title(player_ ? player_->progress() : std::nullopt);
}

void DesktopSession::refresh_title(const std::optional<playback::TransferProgress>& progress) {
    if (note_until_ && Clock::now() >= *note_until_) note_until_.reset();
    std::string title =
        message_title_.empty() ? std::string(kWindowTitle) : message_title_ + " - " + kWindowTitle;
    // One addition at most, by rank: a note hides the progress, and progress hides the warning
    // about the recovery copy.
    if (note_until_) {
        title += " - " + note_;
    } else if (progress) {
        // The task bar shows a transfer's progress too.
        const int left_s = static_cast<int>(std::ceil(std::max(0.0, progress->left_s)));
        char text[64];
        std::snprintf(text, sizeof text, " - sending block %d of %d, %d:%02d left", progress->block,
                      progress->blocks, left_s / 60, left_s % 60);
        title += text;
    } else if (!keeper_.copy_problem().empty()) {
        // Until the copy can be written again, what is typed would be lost with the program.
        title += " - typing is not protected: " + keeper_.copy_problem();
    }
    // Runs with every present, so an unchanged title is not sent to the window system again.
    if (title == title_) return;
    window_.set_title(title);
    title_ = title;
}

void DesktopSession::say_output_lost(const playback::TransferOutcome& outcome) {
    // The block that was interrupted does not count as sent: stopping at block 5 reports four.
    std::string sent = playback::blocks_sent_text(outcome.block - 1);
    std::transform(sent.begin(), sent.end(), sent.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string what = "no sound output: the transfer stopped at block " +
                             std::to_string(outcome.block) + " of 12 (" + sent + " sent)";
    std::cerr << "quelm: " << what << "; " << kWhatToTry << "\n";
    show_note(what + " - " + kWhatToTry);
    next_audio_retry_ = Clock::now() + kRetryLostAudioEvery;
    // An output that stalled is still open: it is back once its device asks for samples again.
    if (audio_ && !audio_->lost()) stalled_at_fills_ = audio_->fills();
}

void DesktopSession::retry_lost_audio() {
    // Covers an output that stalled but is still open. If it had made 120 fills at the stall, it
    // counts as back at 123.
    if (audio_ && stalled_at_fills_ && !audio_->lost()) {
        // A few calls, not one: the device may have been in the middle of one.
        if (audio_->fills() < *stalled_at_fills_ + kFillsOfAResumedOutput) return;
        stalled_at_fills_.reset();
        show_note("the sound output is back");
        return;
    }
    // The output is gone or there is none, so a fill count from before says nothing; from here on
    // only opening it again helps.
    stalled_at_fills_.reset();
    if (!audio_ || !audio_->lost()) return;
    const auto now = Clock::now();
    if (next_audio_retry_ && now < *next_audio_retry_) return;
    // Set before the attempt, so a failed open also waits two seconds before the next one.
    next_audio_retry_ = now + kRetryLostAudioEvery;
    const bool had_one = audio_->ever_opened();
    if (!audio_->open(audio_->rate_hz())) return;
    next_audio_retry_.reset();
    show_note(had_one ? "the sound output is back" : "a sound output is there now: F8 sends");
}

void DesktopSession::release_audio_when_idle() {
    if (!audio_ || !audio_->holds_device()) return;
    if (!audio_->idle()) {
        audio_idle_since_.reset();
        return;
    }
    // Remembers when the quiet began; any sound in between clears it, so the full second must pass
    // without a break.
    if (!audio_idle_since_) audio_idle_since_ = Clock::now();
    if (Clock::now() - *audio_idle_since_ >= kReleaseAudioAfter) audio_->release_if_idle();
}

int DesktopSession::idle_timeout_ms() {
    int timeout_ms = -1;
    const auto until = [&](Clock::time_point when) {
        // Rounded up so that the sleep does not end just short of the deadline and spin: 0.3 ms
        // becomes 1. A deadline already past also gives 1, which keeps it apart from -1, the wait
        // without end.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
        const int wait_ms = static_cast<int>(std::max<long long>(ms, 1));
        // The first deadline replaces -1; later ones can only shorten the wait.
        timeout_ms = timeout_ms < 0 ? wait_ms : std::min(timeout_ms, wait_ms);
    };
    if (note_until_) until(*note_until_);
    if (recovery_due_) until(*recovery_due_);
    if (const auto key_at = next_script_key_time()) until(*key_at);
    if (next_audio_retry_ && audio_ && audio_->lost()) until(*next_audio_retry_);
    if (audio_ && audio_->holds_device()) {
        // Checks on the output now and then, and once it may be let go, until it is.
        const auto poll = Clock::now() + std::chrono::milliseconds(kAudioDrainPollMs);
        // While sound plays, looks again in 50 ms. Once idle, sleeps until the second is up but
        // never less than 50 ms: with 20 ms to go it waits 50, and an output not yet let go is
        // polled at that pace.
        until(audio_idle_since_ ? std::max(*audio_idle_since_ + kReleaseAudioAfter, poll) : poll);
    }
    return timeout_ms;
}

}  // namespace host::sdl
