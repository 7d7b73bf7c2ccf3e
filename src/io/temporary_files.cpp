#include "io/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "io/output.h"

namespace io {

namespace {

// "NAME.tmp-PID-XXXXXX": the process id is given room for ten digits, so that the prefix shared
// by every run's temporary files for one target stays the same.
constexpr std::string_view kMarker = ".tmp-";
constexpr std::size_t kPidRoom = 10;
constexpr std::string_view kRandomPart = "XXXXXX";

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

// The process id in a temporary name after its prefix, or 0 when the rest is not "PID-XXXXXX".
pid_t maker_of(std::string_view rest) {
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > kPidRoom ||
        rest.size() != dash + 1 + kRandomPart.size())
        return 0;
    pid_t pid = 0;
    for (const char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

void remove_stale_temporaries(const std::string& folder, const std::string& prefix) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const pid_t maker = maker_of(name.substr(prefix.size()));
        // Only a file of ours whose maker has ended: a run still going keeps its own.
        if (maker <= 0 || maker == getpid() || kill(maker, 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
            stale.push_back(path);
    }
    closedir(dir);
    for (const std::string& path : stale) unlink(path.c_str());
}

// The temporary files a signal handler removes. A slot is claimed (owner -1), filled, then
// published with the owning process id; a forked child sees its parent's id and leaves them.
constexpr int kSlotCount = 32;
struct Slot {
    std::atomic<pid_t> owner{0};
    char path[PATH_MAX] = {};
};
Slot g_slots[kSlotCount];

void remember(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    for (Slot& slot : g_slots) {
        pid_t free = 0;
        if (!slot.owner.compare_exchange_strong(free, -1)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.owner.store(getpid());
        return;
    }
}

void end_by_signal(int signal) {
    remove_temporary_files_now();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

}  // namespace

int create_temporary_file(const std::string& target, std::string& path) {
    const std::filesystem::path target_path(target);
    std::string folder = target_path.parent_path().string();
    if (folder.empty()) folder = ".";
    const std::string prefix = name_prefix(folder, target_path.filename().string());
    remove_stale_temporaries(folder, prefix);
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
    if (fd >= 0) remember(name);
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
            slot.owner.store(0);
            return;
        }
    }
}

void remove_temporary_files_now() {
    const pid_t self = getpid();
    for (Slot& slot : g_slots) {
        if (slot.owner.load() == self) unlink(slot.path);
    }
}

void handle_signals_for_outputs() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction end {};
    end.sa_handler = end_by_signal;
    sigemptyset(&end.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&end.sa_mask, signal);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal ignored from the start stays ignored, as under nohup.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &end, nullptr);
    }
}

}  // namespace io
