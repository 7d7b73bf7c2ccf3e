// What the window keeps of the message: the message file it edits (if any) and whether the
// message differs from it, and the recovery copy that keeps unsaved typing through any end the
// program can see. The copy holds the message while it is unsaved and not blank; saving or
// erasing the message retires it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "message/message_file.h"

namespace host {

class MessageKeeper {
  public:
    using Clock = std::chrono::steady_clock;
    // How long after a change the recovery copy is written: typing is kept within a second.
    static constexpr auto kRecoveryDelay = std::chrono::milliseconds(500);

    // `file`: the message file the window edits; `recovery_path`: where the copy lives ("" for
    // none).
    MessageKeeper(std::optional<std::string> file, std::string recovery_path)
        : file_(std::move(file)), recovery_path_(std::move(recovery_path)) {}

    // $XDG_STATE_HOME/quelm/recovery.quelm, by default ~/.local/state/quelm/recovery.quelm; ""
    // when neither names an absolute folder.
    static std::string default_recovery_path();

    // The message to start with: the file's (none while the file does not exist yet), or
    // without a file the recovery copy's. nullopt with `error` set when the file cannot be
    // read or breaks the format; a damaged recovery copy is set aside with a warning in `note`.
    std::optional<std::optional<message::Message>> start(std::string& error, std::string& note);

    bool recovered() const { return recovered_; }
    const std::optional<std::string>& file() const { return file_; }
    // Whether `now` differs from the file (without a file: from a blank message).
    bool unsaved(const message::Message& now) const { return now != saved_; }
    // The window title's words for the message: "shop.quelm", "shop.quelm *",
    // "recovered message *", or "" for a fresh blank message with no file.
    std::string title(const message::Message& now) const;

    // Notes the message as it stands; writes or retires the recovery copy once the last change
    // is kRecoveryDelay old. Returns when it wants to be called again, if it does.
    std::optional<Clock::time_point> watch(const message::Message& now, Clock::time_point at);
    // Brings the recovery copy up to date at once (at the end of the program). False with
    // `error` when it cannot be written.
    bool keep_now(const message::Message& now, std::string& error);

    // Saves the message to the file, or without one to a new quelm-YYYYMMDD-HHMMSS.quelm in
    // the current folder, which becomes the file. Returns the path, or "" with `error` set.
    std::string save(const message::Message& now, std::string& error);
    // The user chose to drop the unsaved message: the recovery copy goes too.
    void discard();

  private:
    bool wants_copy(const message::Message& now) const {
        return !discarded_ && unsaved(now) && !message::is_blank(now);
    }
    // Writes or retires the recovery copy as `now` wants it.
    bool sync_copy(const message::Message& now, std::string& error);

    std::optional<std::string> file_;
    std::string recovery_path_;
    message::Message saved_ = message::blank_message();
    bool recovered_ = false;
    bool discarded_ = false;
    bool copy_error_told_ = false;
    // What the recovery copy on disk holds, when it is this session's (written or loaded here);
    // a copy of another session is left alone until this one has something to keep.
    std::optional<message::Message> copy_;
    std::optional<message::Message> seen_;
    std::optional<Clock::time_point> changed_at_;
};

}  // namespace host
