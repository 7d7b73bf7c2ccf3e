#include "io/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "io/output.h"
#include "io/state_folder.h"

namespace io {

namespace {

// "NAME.tmp-PID-XXXXXX": the process id is given room for ten digits, so that the name's length
// is known before the id is.
constexpr std::string_view kMarker = ".tmp-";
constexpr std::size_t kPidRoom = 10;
constexpr std::string_view kRandomPart = "XXXXXX";
constexpr const char* kRegisterFolder = "temporaries";
// An entry still empty this long after it was made belongs to a process that died making it.
constexpr auto kEmptyEntryAge = std::chrono::minutes(1);

std::size_t name_max(const std::string& folder) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// The target's file name, cut so that a whole temporary name fits the folder's limit, and the
// marker.
std::string name_prefix(const std::string& folder, const std::string& file_name) {
    const std::size_t room = kMarker.size() + kPidRoom + 1 + kRandomPart.size();
    const std::size_t limit = name_max(folder);
    const std::size_t keep = limit > room ? limit - room : 1;
    return file_name.substr(0, keep) + std::string(kMarker);
}

// The temporary files a signal handler removes, with their register entries. A slot is claimed
// (owner -1), filled, then published with the owning process id; a forked child sees its
// parent's id and leaves them.
constexpr int kSlotCount = 32;
struct Slot {
    std::atomic<pid_t> owner{0};
    char path[PATH_MAX] = {};
    char entry[PATH_MAX] = {};  // "" when not entered in the register
    int entry_fd = -1;
};
Slot g_slots[kSlotCount];

void remember(const std::string& path, const std::string& entry, int entry_fd) {
    if (path.size() >= PATH_MAX || entry.size() >= PATH_MAX) return;
    for (Slot& slot : g_slots) {
        pid_t free = 0;
        if (!slot.owner.compare_exchange_strong(free, -1)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        std::memcpy(slot.entry, entry.c_str(), entry.size() + 1);
        slot.entry_fd = entry_fd;
        slot.owner.store(getpid());
        return;
    }
}

// Enters the temporary `path` (just made as `fd`) in the register; returns the entry's path
// and its locked descriptor, or "" and -1 when there is no register.
std::string enter(const std::string& path, int fd, int& entry_fd) {
    entry_fd = -1;
    const std::string folder = state_subfolder(kRegisterFolder);
    struct stat made {};
    if (folder.empty() || fstat(fd, &made) != 0) return "";
    std::string entry = folder + "/" + std::to_string(getpid()) + "-XXXXXX";
    entry_fd = mkostemp(entry.data(), O_CLOEXEC);
    if (entry_fd < 0) return "";
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(path, ignored).string();
    const std::string line =
        std::to_string(made.st_dev) + " " + std::to_string(made.st_ino) + " " + absolute + "\n";
    if (flock(entry_fd, LOCK_EX | LOCK_NB) != 0 ||
        write(entry_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        unlink(entry.c_str());
        close(entry_fd);
        entry_fd = -1;
        return "";
    }
    return entry;
}

// Removes what the register entry `entry` names, when its process has ended.
void remove_if_left(const std::string& entry) {
    const int fd = open(entry.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // a running process holds it
        close(fd);
        return;
    }
    char text[PATH_MAX + 64];
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    struct stat entry_info {};
    fstat(fd, &entry_info);
    close(fd);
    if (got <= 0) {
        const auto age = std::chrono::system_clock::now() -
                         std::chrono::system_clock::from_time_t(entry_info.st_mtime);
        if (age > kEmptyEntryAge) unlink(entry.c_str());
        return;
    }
    text[got] = '\0';
    unsigned long long device = 0, inode = 0;
    int consumed = 0;
    if (std::sscanf(text, "%llu %llu %n", &device, &inode, &consumed) == 2 && consumed > 0) {
        std::string path(text + consumed);
        if (!path.empty() && path.back() == '\n') path.pop_back();
        struct stat info {};
        // Only the file that process made: the same file, still under the name it was given.
        if (path.find(kMarker) != std::string::npos && lstat(path.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_dev == device && info.st_ino == inode &&
            info.st_uid == geteuid())
            unlink(path.c_str());
    }
    unlink(entry.c_str());
}

void end_by_signal(int signal) {
    remove_temporary_files_now();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

std::atomic<bool> g_leftovers_removed{false};

}  // namespace

void remove_leftover_temporaries() {
    if (g_leftovers_removed.exchange(true)) return;
    const std::string folder = state_folder();
    if (folder.empty()) return;
    const std::string register_folder = folder + "/" + kRegisterFolder;
    DIR* dir = opendir(register_folder.c_str());
    if (!dir) return;
    std::vector<std::string> entries;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back(register_folder + "/" + std::string(name));
    }
    closedir(dir);
    for (const std::string& entry : entries) remove_if_left(entry);
}

int create_temporary_file(const std::string& target, std::string& path) {
    remove_leftover_temporaries();
    const std::filesystem::path target_path(target);
    std::string folder = target_path.parent_path().string();
    if (folder.empty()) folder = ".";
    const std::string prefix = name_prefix(folder, target_path.filename().string());
    std::string name =
        folder + "/" + prefix + std::to_string(getpid()) + "-" + std::string(kRandomPart);
    // The end signals wait while the file is made and listed, so that none can come between.
    sigset_t end_signals;
    sigset_t before;
    sigemptyset(&end_signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&end_signals, signal);
    pthread_sigmask(SIG_BLOCK, &end_signals, &before);
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    const int made_errno = errno;
    if (fd >= 0) {
        int entry_fd = -1;
        const std::string entry = enter(name, fd, entry_fd);
        remember(name, entry, entry_fd);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        errno = made_errno;
        return -1;
    }
    path = name;
    return fd;
}

void forget_temporary_file(const std::string& path) {
    for (Slot& slot : g_slots) {
        if (slot.owner.load() == getpid() && path == slot.path) {
            if (slot.entry[0] != '\0') unlink(slot.entry);
            if (slot.entry_fd >= 0) close(slot.entry_fd);
            slot.entry_fd = -1;
            slot.owner.store(0);
            return;
        }
    }
}

void remove_temporary_files_now() {
    const pid_t self = getpid();
    for (Slot& slot : g_slots) {
        if (slot.owner.load() != self) continue;
        unlink(slot.path);
        if (slot.entry[0] != '\0') unlink(slot.entry);
    }
}

void handle_end_signals(void (*handler)(int)) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction end {};
    end.sa_handler = handler;  // no SA_RESTART: a read or a wait in progress returns
    sigemptyset(&end.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&end.sa_mask, signal);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal ignored from the start stays ignored, as under nohup.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &end, nullptr);
    }
}

void handle_signals_for_outputs() {
    handle_end_signals(end_by_signal);
}

}  // namespace io
