#include "host/message/message_keeper.h"

#include <dirent.h>
#include <fcntl.h>
#ifndef _WIN32
#include <sys/file.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <vector>

#include "host/message/editor_message.h"
#include "host/message/time_named_file.h"
#include "io/input.h"
#include "io/output.h"
#include "io/state_folder.h"
#include "io/windows/posix_files.h"
#include "io/words.h"

namespace host {

QUELM_WINDOWS_FILE_CALLS

namespace {

constexpr const char* kSaveWords = "Ctrl+S";
constexpr const char* kRecoveryWords = "the recovery copy";
constexpr std::string_view kCopyExtension = ".quelm";
constexpr std::string_view kLockExtension = ".lock";
// The comment a copy of a message file's message starts with, naming that file.
constexpr std::string_view kFileComment = "# unsaved changes to ";
// A copy is far smaller; this bounds what is read of a file that is not one.
constexpr std::size_t kMaxCopyBytes = std::size_t{1} << 20;

std::string lock_path_of(const std::string& copy) {
    return copy.substr(0, copy.size() - kCopyExtension.size()) + std::string(kLockExtension);
}

// Takes the lock that marks the copy at `copy` as a running editor's; its descriptor, or -1
// when another editor holds it (or it cannot be made).
int take_lock(const std::string& copy) {
    const int fd =
        open(lock_path_of(copy).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool has_control_bytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string absolute_path(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
}

// The copy's text: the message file, with the file it belongs to (if any) in a comment.
std::string copy_text(const message::Message& m, const std::optional<std::string>& file) {
    std::string text = message::format_message(m);
    if (file) {
        const std::string path = absolute_path(*file);
        // A name the comment's line cannot hold is not kept: the copy is still the message.
        if (!has_control_bytes(path))
            text.insert(text.find('\n') + 1, std::string(kFileComment) + path + "\n");
    }
    return text;
}

// The file a copy's comment names, if it names one.
std::optional<std::string> file_of_copy(const std::string& text) {
    std::size_t at = text.find('\n');
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] == '#') {
        const std::size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, end - at - 1);
        if (line.starts_with(kFileComment)) return line.substr(kFileComment.size());
        at = end;
    }
    return std::nullopt;
}

std::string local_time_words(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

struct Candidate {
    std::string path;
    std::time_t modified = 0;
    long modified_ns = 0;
};

// The copies in `folder`, the newest first; lock files left without their copy are removed
// once no editor holds them.
std::vector<Candidate> copies_in(const std::string& folder) {
    std::vector<Candidate> copies;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return copies;
    std::vector<std::string> locks;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        if (name.ends_with(kLockExtension)) {
            locks.push_back(path);
            continue;
        }
        if (!name.ends_with(kCopyExtension) || name.starts_with(".")) continue;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) continue;
        copies.push_back({path, info.st_mtim.tv_sec, info.st_mtim.tv_nsec});
    }
    closedir(dir);
    std::sort(copies.begin(), copies.end(), [](const Candidate& a, const Candidate& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.modified_ns > b.modified_ns;
    });
    for (const std::string& lock : locks) {
        const std::string copy =
            lock.substr(0, lock.size() - kLockExtension.size()) + std::string(kCopyExtension);
        struct stat info {};
        if (lstat(copy.c_str(), &info) == 0) continue;
        const int fd = take_lock(copy);
        if (fd >= 0) {
            unlink(lock.c_str());
            close(fd);
        }
    }
    return copies;
}

void add_note(std::string& notes, const std::string& note) {
    notes += (notes.empty() ? "" : "; ") + note;
}

std::string shown(const std::string& path) {
    return io::quoted_text(path);
}

}  // namespace

MessageKeeper::~MessageKeeper() {
    if (lock_fd_ < 0) return;
    // A copy left for the next editor keeps its lock file; with no copy the name is free again.
    if (!copy_) unlink(lock_path_of(copy_path_).c_str());
    close(lock_fd_);
}

std::string MessageKeeper::default_recovery_folder() {
    const std::string state = io::state_folder();
    return state.empty() ? "" : state + "/recovery";
}

bool MessageKeeper::unsaved(const message::Message& now) const {
    return now.columns != saved_.columns || now.font != saved_.font;
}

io::Result<MessageKeeper::Start> MessageKeeper::start() {
    Start start;
    std::string& note = start.note;
    if (recovery_folder_.empty()) {
        note =
            "no recovery copy: neither XDG_STATE_HOME nor HOME names a folder, so unsaved "
            "typing is lost if quelm ends; set one of them to keep it";
    } else {
        // The one copy earlier versions kept joins the copies, for the next editor to recover.
        const std::string single =
            std::filesystem::path(recovery_folder_).parent_path().string() + "/recovery.quelm";
        struct stat info {};
        if (lstat(single.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            io::make_private_folders(recovery_folder_);
            std::rename(single.c_str(),
                        (recovery_folder_ + "/" + local_time_stamp() + "-earlier.quelm").c_str());
        }
    }
    if (file_) {
        struct stat info {};
        std::optional<message::Message> m;
        if (stat(file_->c_str(), &info) != 0 && errno == ENOENT) {
            // Made at the first save, so its folder must take it: tried with a temporary file.
            std::string error;
            if (!io::open_outputs({{"", *file_}}, {}, error))
                return io::Result<Start>::failure(error);
            file_is_new_ = true;
        } else {
            const io::Result<message::Message> loaded = read_message_file(*file_);
            if (!loaded) return io::Result<Start>::failure(loaded.error());
            m = *loaded;
            saved_ = *m;
        }
        // Unsaved changes to this file that an editor which ended kept.
        std::optional<message::Message> changes = recover(file_, note);
        start.message = changes ? changes : m;
        return start;
    }
    start.message = recover(std::nullopt, note);
    return start;
}

std::optional<message::Message> MessageKeeper::recover(const std::optional<std::string>& for_file,
                                                       std::string& note) {
    if (recovery_folder_.empty()) return std::nullopt;
    struct stat file_info {};
    const bool file_exists = for_file && stat(for_file->c_str(), &file_info) == 0;
    for (const Candidate& copy : copies_in(recovery_folder_)) {
        const int fd = take_lock(copy.path);
        if (fd < 0) continue;  // a running editor's
        const auto pass = [&] {
            close(fd);
            return false;
        };
        const auto adopt = [&] {
            lock_fd_ = fd;
            copy_path_ = copy.path;
            return true;
        };
        const io::Result<std::string> read = io::read_regular_file(copy.path, kMaxCopyBytes);
        if (!read) {
            const std::string& why = read.error();
            struct stat info {};
            if (lstat(copy.path.c_str(), &info) != 0) {
                pass();  // gone meanwhile
                continue;
            }
            add_note(note, "a recovery copy cannot be read (" + why + "); it is left as it is");
            pass();
            continue;
        }
        const std::string& text = *read;
        auto parsed = message::parse_message(text);
        if (const auto* bad = std::get_if<message::FormatError>(&parsed)) {
            // Kept for the user, out of the way of the copies to come.
            const std::string aside = copy.path + ".damaged-" + local_time_stamp();
            const bool moved = std::rename(copy.path.c_str(), aside.c_str()) == 0;
            add_note(note, "a recovery copy cannot be read (" +
                               message::describe(*bad, io::escaped_text(copy.path)) + ")" +
                               (moved ? ", it is kept as " + shown(aside) : std::string()));
            pass();
            continue;
        }
        const message::Message m = std::get<message::Message>(parsed);
        const std::optional<std::string> of_file = file_of_copy(text);
        if (message::is_blank(m)) {
            unlink(copy.path.c_str());
            unlink(lock_path_of(copy.path).c_str());
            pass();
            continue;
        }
        if (for_file) {
            // Only changes to this very file, made after it was last written.
            const bool same_file = of_file && absolute_path(*of_file) == absolute_path(*for_file);
            const bool newer = !file_exists || copy.modified > file_info.st_mtim.tv_sec ||
                               (copy.modified == file_info.st_mtim.tv_sec &&
                                copy.modified_ns > file_info.st_mtim.tv_nsec);
            if (same_file && file_exists && m.columns == saved_.columns && m.font == saved_.font) {
                // The file holds these changes already: the copy has nothing left to keep.
                unlink(copy.path.c_str());
                unlink(lock_path_of(copy.path).c_str());
                pass();
                continue;
            }
            if (!same_file || !newer) {
                pass();
                continue;
            }
        } else if (of_file) {
            file_ = of_file;  // Ctrl+S saves it where it came from
        }
        adopt();
        recovered_ = true;
        copy_ = m;
        add_note(note, "recovered the unsaved message " +
                           (of_file ? "of " + shown(*of_file) + " " : std::string()) + "kept at " +
                           local_time_words(copy.modified) + " (" + shown(copy.path) + ")");
        return m;
    }
    return std::nullopt;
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

bool MessageKeeper::claim_own_copy(std::string& why) {
    if (lock_fd_ >= 0) return true;
    errno = 0;
    if (!io::make_private_folders(recovery_folder_)) {
        why = errno ? std::strerror(errno) : "it is no folder";
        return false;
    }
    const std::string stem =
        recovery_folder_ + "/" + local_time_stamp() + "-" + std::to_string(getpid());
    for (int n = 1; n < 100; ++n) {
        const std::string path =
            stem + (n == 1 ? "" : "-" + std::to_string(n)) + std::string(kCopyExtension);
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0) continue;
        errno = 0;
        const int fd = take_lock(path);
        if (fd < 0) {
            why = errno && errno != EWOULDBLOCK ? std::strerror(errno) : "every name is taken";
            if (errno && errno != EWOULDBLOCK) return false;  // no other name does better
            continue;
        }
        lock_fd_ = fd;
        copy_path_ = path;
        return true;
    }
    return false;
}

void MessageKeeper::retire_copy() {
    if (copy_) unlink(copy_path_.c_str());
    copy_.reset();
}

bool MessageKeeper::sync_copy(const message::Message& now, std::string& error) {
    if (recovery_folder_.empty()) return true;
    if (!wants_copy(now)) {
        retire_copy();
        copy_problem_.clear();  // nothing is left to protect
        return true;
    }
    if (copy_ == now) return true;
    std::string why;
    if (!claim_own_copy(why)) {
        error = "cannot make a recovery copy in " + shown(recovery_folder_) + ": " + why;
        copy_problem_ = error;
        return false;
    }
    const std::string text = copy_text(now, file_);
    if (!io::write_file({kRecoveryWords, copy_path_},
                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error)) {
        copy_problem_ = error;
        return false;
    }
    copy_ = now;
    copy_problem_.clear();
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

std::string MessageKeeper::save(const message::Message& now, std::string& error,
                                std::string& warning) {
    // A name of our own making is claimed first, so that no other file is written over: a
    // time-named file, or a new file that someone else has made since the start.
    std::string path;
    bool claimed = false;
    if (!file_) {
        path = claim_name_by_time("quelm", error);
        claimed = true;
    } else if (file_is_new_) {
        path = claim_free_name(*file_, error);
        claimed = true;
    } else {
        path = *file_;
    }
    if (path.empty()) return "";
    const std::string text = message::format_message(now);
    if (!io::write_file({kSaveWords, path},
                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error,
                        &warning)) {
        if (claimed) unlink(path.c_str());
        return "";
    }
    file_ = path;
    file_is_new_ = false;
    saved_ = now;
    recovered_ = false;
    std::string ignored;
    sync_copy(now, ignored);  // retires the copy
    return path;
}

void MessageKeeper::discard() {
    discarded_ = true;
    retire_copy();
}

}  // namespace host
