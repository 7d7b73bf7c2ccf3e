// What the window keeps of the message: the message file it edits (if any) and whether the
// message differs from it, and the recovery copy that keeps unsaved typing through any end the
// program can see. The copy holds the message while it is unsaved and not blank; saving or
// erasing the message retires it.
//
// Each running editor owns a copy of its own in the recovery folder
// ($XDG_STATE_HOME/quelm/recovery/), marked by a lock file beside it that the editor holds while
// it runs; the kernel lets the lock go when the process ends, however it ends. A new editor
// recovers the newest copy that no running editor holds (and so owns it from then on); the
// others wait for the editors after it. Saving, erasing or discarding touches only the
// editor's own copy.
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

    // `file`: the message file the window edits; `recovery_folder`: where the copies live ("" for
    // none).
    MessageKeeper(std::optional<std::string> file, std::string recovery_folder)
        : file_(std::move(file)), recovery_folder_(std::move(recovery_folder)) {}
    MessageKeeper(const MessageKeeper&) = delete;
    MessageKeeper& operator=(const MessageKeeper&) = delete;
    ~MessageKeeper();

    // $XDG_STATE_HOME/quelm/recovery, by default ~/.local/state/quelm/recovery; "" when neither
    // names an absolute folder.
    static std::string default_recovery_folder();

    // The message to start with: the file's (none while the file does not exist yet), or the
    // newest recovery copy no running editor holds: without a file any such copy, with one a
    // copy of that file newer than it. nullopt with `error` set when the file cannot be read or
    // breaks the format. What the user should know (which copy was recovered, a damaged copy
    // set aside, no recovery copy at all) is in `note`.
    std::optional<std::optional<message::Message>> start(std::string& error, std::string& note);

    bool recovered() const { return recovered_; }
    const std::optional<std::string>& file() const { return file_; }
    // The path of this editor's own recovery copy ("" before it has one).
    const std::string& copy_path() const { return copy_path_; }
    // Whether `now` differs from the file (without a file: from a blank message). Only the
    // columns and the font count: the cursor is where the user looks, not what the message is.
    bool unsaved(const message::Message& now) const;
    // The window title's words for the message: "shop.quelm", "shop.quelm *",
    // "recovered message *", or "" for a fresh blank message with no file.
    std::string title(const message::Message& now) const;

    // Notes the message as it stands; writes or retires the recovery copy once the last change
    // is kRecoveryDelay old. Returns when it wants to be called again, if it does.
    std::optional<Clock::time_point> watch(const message::Message& now, Clock::time_point at);
    // Brings the recovery copy up to date at once (at the end of the program). False with
    // `error` when it cannot be written.
    bool keep_now(const message::Message& now, std::string& error);
    // Why the recovery copy could not be written the last time, in a few words ("cannot make a
    // recovery copy in ...: Permission denied"); "" while it is written. Typing is unprotected
    // while it is set.
    const std::string& copy_problem() const { return copy_problem_; }

    // Saves the message to the file, or without one to a new quelm-YYYYMMDD-HHMMSS.quelm in
    // the current folder, which becomes the file. A file that did not exist when the editor
    // started and has appeared since is not overwritten: the next free name is taken. Returns
    // the path, or "" with `error` set; `warning` gets what the user should know of a save
    // that succeeded.
    std::string save(const message::Message& now, std::string& error, std::string& warning);
    // The user chose to drop the unsaved message: the recovery copy goes too.
    void discard();

  private:
    bool wants_copy(const message::Message& now) const {
        return !discarded_ && unsaved(now) && !message::is_blank(now);
    }
    // Writes or retires the recovery copy as `now` wants it.
    bool sync_copy(const message::Message& now, std::string& error);
    // Finds the newest copy no running editor holds (of `for_file`, when given) and takes it.
    std::optional<message::Message> recover(const std::optional<std::string>& for_file,
                                            std::string& note);
    // Takes the name and the lock of a new copy of this editor's own; false with why not.
    bool claim_own_copy(std::string& why);
    void retire_copy();

    std::optional<std::string> file_;
    bool file_is_new_ = false;  // the file did not exist at the start: made at the first save
    std::string recovery_folder_;
    std::string copy_path_;  // this editor's copy, once it has one
    int lock_fd_ = -1;       // held while this editor owns copy_path_
    message::Message saved_ = message::blank_message();
    bool recovered_ = false;
    bool discarded_ = false;
    bool copy_error_told_ = false;
    std::string copy_problem_;  // why the last write of the copy failed; "" when it did not
    // What the recovery copy on disk holds, when there is one.
    std::optional<message::Message> copy_;
    std::optional<message::Message> seen_;
    std::optional<Clock::time_point> changed_at_;
};

}  // namespace host
