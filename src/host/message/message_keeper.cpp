#include "host/message/message_keeper.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "host/message/editor_message.h"
#include "host/message/time_named_file.h"
#include "io/output.h"

namespace host {

namespace {

constexpr const char* kSaveWords = "Ctrl+S";
constexpr const char* kRecoveryWords = "the recovery copy";

// Writes `m` to `path` as a message file, atomically; `words` name the file in an error.
bool write_message(const std::string& words, const std::string& path, const message::Message& m,
                   std::string& error) {
    const std::string text = message::format_message(m);
    return io::write_file({words, path},
                          {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error);
}

bool absolute_folder(const char* path) {
    return path && path[0] == '/';
}

}  // namespace

std::string MessageKeeper::default_recovery_path() {
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); absolute_folder(xdg)) {
        state = xdg;
    } else if (const char* home = std::getenv("HOME"); absolute_folder(home)) {
        state = std::string(home) + "/.local/state";
    } else {
        return "";
    }
    return state + "/quelm/recovery.quelm";
}

std::optional<std::optional<message::Message>> MessageKeeper::start(std::string& error,
                                                                    std::string& note) {
    struct stat info {};
    if (file_) {
        if (stat(file_->c_str(), &info) != 0 && errno == ENOENT) {
            // Made at the first save, so its folder must take it: tried with a temporary file.
            if (!io::open_outputs({{"quelm", *file_}}, {}, error)) return std::nullopt;
            return std::optional<message::Message>();
        }
        const io::Result<message::Message> m = read_message_file(*file_);
        if (!m) {
            error = m.error();
            return std::nullopt;
        }
        saved_ = *m;
        return *m;
    }
    if (recovery_path_.empty() || stat(recovery_path_.c_str(), &info) != 0)
        return std::optional<message::Message>();
    const io::Result<message::Message> m = read_message_file(recovery_path_);
    if (!m) {
        const std::string& why = m.error();
        // Kept for the user, out of the way of the copies to come.
        const std::string aside = recovery_path_ + ".damaged-" + local_time_stamp();
        const bool moved = std::rename(recovery_path_.c_str(), aside.c_str()) == 0;
        note = "the recovery copy cannot be read (" + why + ")" +
               (moved ? "; it is kept as " + aside : std::string());
        return std::optional<message::Message>();
    }
    if (message::is_blank(*m)) return std::optional<message::Message>();
    recovered_ = true;
    copy_ = *m;
    return *m;
}

std::string MessageKeeper::title(const message::Message& now) const {
    std::string name;
    if (file_) {
        name = std::filesystem::path(*file_).filename().string();
    } else if (unsaved(now)) {
        name = recovered_ ? "recovered message" : "new message";
    }
    if (name.empty()) return "";
    return unsaved(now) ? name + " *" : name;
}

bool MessageKeeper::sync_copy(const message::Message& now, std::string& error) {
    if (recovery_path_.empty()) return true;
    if (!wants_copy(now)) {
        if (copy_) std::remove(recovery_path_.c_str());
        copy_.reset();
        return true;
    }
    if (copy_ == now) return true;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(recovery_path_).parent_path(),
                                        ignored);
    if (!write_message(kRecoveryWords, recovery_path_, now, error)) return false;
    copy_ = now;
    return true;
}

std::optional<MessageKeeper::Clock::time_point> MessageKeeper::watch(const message::Message& now,
                                                                     Clock::time_point at) {
    if (seen_ != now) {
        seen_ = now;
        if (!file_ && message::is_blank(now)) recovered_ = false;  // erased: a new message
        if (!changed_at_) changed_at_ = at;
    }
    if (!changed_at_) return std::nullopt;
    if (at - *changed_at_ < kRecoveryDelay) return *changed_at_ + kRecoveryDelay;
    changed_at_.reset();
    std::string error;
    if (!sync_copy(now, error) && !copy_error_told_) {
        std::cerr << "quelm: " << error << "\n";
        copy_error_told_ = true;
    }
    return std::nullopt;
}

bool MessageKeeper::keep_now(const message::Message& now, std::string& error) {
    changed_at_.reset();
    return sync_copy(now, error);
}

std::string MessageKeeper::save(const message::Message& now, std::string& error) {
    const std::string path = file_ ? *file_ : unused_name_by_time("quelm");
    if (!write_message(kSaveWords, path, now, error)) return "";
    file_ = path;
    saved_ = now;
    recovered_ = false;
    std::string ignored;
    sync_copy(now, ignored);  // retires the copy
    return path;
}

void MessageKeeper::discard() {
    discarded_ = true;
    if (copy_) std::remove(recovery_path_.c_str());
    copy_.reset();
}

}  // namespace host
