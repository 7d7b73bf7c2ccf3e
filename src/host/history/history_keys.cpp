#include "host/history/history_keys.h"

#include <algorithm>

#include "host/message/editor_message.h"
#include "host/text/letter_fold.h"
#include "host/text/message_text.h"
#include "pc/dma_controller.h"
#include "pc/keyboard_bios.h"
#include "pc/pc.h"
#include "pc/sound_card.h"
#include "pc/video_bios.h"

namespace host {

namespace {

bool is_printable(pc::KeyPair key) {
    return key.chr >= 0x20 && key.chr <= 0x7E;
}

// The editor's keys that ask a question at the top of its command loop: F9 (exit) and Home
// (erase), by their scan codes, which its key table dispatches on.
bool is_prompt_key(pc::KeyPair key) {
    constexpr std::uint8_t kScanF9 = 0x43, kScanHome = 0x47;
    return key.scan == kScanF9 || key.scan == kScanHome;
}

std::string characters(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " character" : " characters");
}

}  // namespace

double HistoryKeys::Host::now_s(const pc::Pc& pc) {
    const pc::ClockTime now = pc.clock().now();
    return static_cast<double>(now.seconds) +
           static_cast<double>(now.attoseconds) / static_cast<double>(pc::kAttosecondsPerSecond);
}

pc::KeyDue HistoryKeys::next_key_due() const {
    pc::KeyDue due = keys_.next_key_due();
    if (!queue_.empty()) due.on_wait = true;
    return due;
}

void HistoryKeys::take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) {
    if (!pc.keyboard().has_key()) settle(pc);
    observe(pc);
    std::vector<HostKey> fresh;
    // A host may wait for the user here: only when nothing is left to hand over.
    keys_.take_due_host_keys(pc, waiting && queue_.empty() && !pc.keyboard().has_key(), fresh);
    observe(pc);
    for (HostKey& key : fresh) queue_.push_back({std::move(key), false});
    if (pc.keyboard().has_key() || handed_) return;
    // At the exit or erase prompt any key the editor reads is its answer: a command key is not
    // handed over there, so that it answers nothing. Its command runs (or is refused) at once.
    while (prompt_waiting_ && !queue_.empty() && queue_.front().key.command != HostCommand::kNone) {
        const HostKey key = std::move(queue_.front().key);
        queue_.pop_front();
        run_command(pc, key);
        seen_ = read_message(pc, data_segment_);
    }
    if (queue_.empty()) return;
    handed_ = std::move(queue_.front());
    queue_.pop_front();
    started_ = true;
    handed_at_loop_ = at_command_loop(pc) && !prompt_waiting_;  // not the answer itself
    prompt_waiting_ = false;
    keys.push_back(handed_->key.key);
}

void HistoryKeys::observe(pc::Pc& pc) {
    const message::Message now = read_message(pc, data_segment_);
    if (seen_ && started_ && now != *seen_) {
        history_.close_step();
        history_.record(*seen_, now, false, false, host_.now_s(pc));
        history_.close_step();
    }
    seen_ = now;
}

void HistoryKeys::settle(pc::Pc& pc) {
    if (!handed_) return;
    const Queued key = std::move(*handed_);
    handed_.reset();
    // F9 and Home at the top of the command loop ask; the editor now waits for the answer.
    prompt_waiting_ = handed_at_loop_ && is_prompt_key(key.key.key) && at_command_loop(pc);
    const message::Message now = read_message(pc, data_segment_);
    if (seen_) {
        const bool typed = is_printable(key.key.key) && now.columns != seen_->columns &&
                           now.cursor > seen_->cursor;
        history_.record(*seen_, now, typed, key.key.key.chr == ' ', host_.now_s(pc));
        if (key.pasted && now == *seen_) {
            // The editor refused the character (the bell rang): the paste stops there.
            std::size_t left = 1;
            while (!queue_.empty() && queue_.front().pasted) {
                queue_.pop_front();
                ++left;
            }
            end_paste(left);
        } else if (key.pasted && (queue_.empty() || !queue_.front().pasted)) {
            end_paste(0);
        }
    }
    seen_ = now;
    if (key.key.command != HostCommand::kNone) {
        run_command(pc, key.key);
        seen_ = read_message(pc, data_segment_);
    }
}

void HistoryKeys::run_command(pc::Pc& pc, const HostKey& key) {
    switch (key.command) {
        case HostCommand::kUndo:
            undo_or_redo(pc, true);
            break;
        case HostCommand::kRedo:
            undo_or_redo(pc, false);
            break;
        case HostCommand::kPaste:
            start_paste(pc, key.text);
            break;
        case HostCommand::kCopy: {
            const std::string text = message_text(read_message(pc, data_segment_));
            host_.copy(text);
            host_.note(text.empty() ? "copied: the message has no text"
                                    : "copied " + characters(text.size()));
            break;
        }
        case HostCommand::kNone:
            break;
    }
}

bool HistoryKeys::at_command_loop(pc::Pc& pc) const {
    if (pc.video().shown_page() != 0) return false;  // the help page
    const pc::SoundCard* card = pc.sound_card();
    return !(card && card->samples_left() > 0) && !pc.dma().terminal_count_pending();
}

std::string HistoryKeys::where_refused(pc::Pc& pc) const {
    if (prompt_waiting_) return " while the editor asks";
    return pc.video().shown_page() != 0 ? " on the help page" : " while the message is being sent";
}

void HistoryKeys::refuse(pc::Pc& pc, const std::string& why) {
    pc.dos_write_char(pc::kBellCharacter);
    host_.note(why);
}

void HistoryKeys::undo_or_redo(pc::Pc& pc, bool undo) {
    const char* what = undo ? "undo" : "redo";
    if (!at_command_loop(pc) || prompt_waiting_) {
        refuse(pc, std::string("no ") + what + where_refused(pc));
        return;
    }
    const std::optional<message::Message> back = undo ? history_.undo() : history_.redo();
    if (!back) {
        refuse(pc, undo ? "nothing to undo" : "nothing to redo");
        return;
    }
    load_message(pc, data_segment_, *back);
}

void HistoryKeys::start_paste(pc::Pc& pc, const std::string& text) {
    if (!at_command_loop(pc) || prompt_waiting_) {
        refuse(pc, "no paste" + where_refused(pc));
        return;
    }
    const FoldedText folded = fold_text(text);
    paste_note_ = describe_folding(folded);
    if (folded.typed.empty()) {
        host_.note(paste_note_.empty() ? "nothing to paste" : paste_note_);
        return;
    }
    history_.begin_group();
    // Every character takes a column at least: those past the message's length never fit.
    const std::size_t typed = std::min<std::size_t>(folded.typed.size(), kColumns);
    paste_cut_ = folded.typed.size() - typed;
    // The pasted keys come before any key typed after Ctrl+V.
    for (std::size_t i = typed; i-- > 0;)
        queue_.push_front({HostKey{*pair_for_char(folded.typed[i]), HostCommand::kNone, {}}, true});
}

void HistoryKeys::end_paste(std::size_t not_typed) {
    history_.end_group();
    not_typed += paste_cut_;
    paste_cut_ = 0;
    std::string words = paste_note_;
    if (not_typed > 0)
        words += (words.empty() ? "" : "; ") + characters(not_typed) + " not typed: no room left";
    if (!words.empty()) host_.note(words);
    paste_note_.clear();
}

}  // namespace host
