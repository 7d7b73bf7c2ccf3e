// The temporary files beside the targets of outputs, for Windows: "NAME.tmp-PID-XXXXXX",
// created new and exclusively through the wide-character API, and listed where a console
// control event (Ctrl+C, Ctrl+Break, the console closed, logging off, shutting down) can remove
// them. The console control events stand in for SIGINT (Ctrl+C, Ctrl+Break) and SIGTERM (the
// others), with the same guarantees.
#include "io/temporary_files.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "io/output.h"
#include "io/windows/posix_files.h"

namespace io {

namespace {

constexpr std::string_view kMarker = ".tmp-";
constexpr std::size_t kPidRoom = 10;
constexpr std::size_t kRandomRoom = 6;
constexpr std::size_t kNameMax = 255;

// The temporary files the console control handler removes. A slot is claimed (1), filled, then
// published (2).
constexpr int kSlotCount = 32;
constexpr std::size_t kPathRoom = 32768;
struct Slot {
    std::atomic<int> state{0};
    wchar_t path[kPathRoom] = {};
};
Slot g_slots[kSlotCount];

void remember(const std::wstring& path) {
    if (path.size() >= kPathRoom) return;
    for (Slot& slot : g_slots) {
        int free = 0;
        if (!slot.state.compare_exchange_strong(free, 1)) continue;
        std::wmemcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(2);
        return;
    }
}

void (*g_end_handler)(int) = nullptr;

void end_by_event(int signal) {
    remove_temporary_files_now();
    // As a console program ended by Ctrl+C or its console closed.
    ExitProcess(signal == SIGINT ? STATUS_CONTROL_C_EXIT : 128 + SIGTERM);
}

BOOL WINAPI on_console_event(DWORD event) {
    void (*handler)(int) = g_end_handler;
    if (!handler) return FALSE;
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    handler(interrupt ? SIGINT : SIGTERM);
    // The console closed, a log-off or a shutdown end the process when this returns: the main
    // thread finishes its work in the meantime and ends the process itself.
    if (!interrupt) Sleep(INFINITE);
    return TRUE;
}

std::string random_part() {
    static std::atomic<unsigned> counter{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    unsigned long long value = static_cast<unsigned long long>(now.QuadPart) * 2654435761ULL +
                               counter.fetch_add(1) * 40503ULL + GetCurrentProcessId();
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string part;
    for (std::size_t i = 0; i < kRandomRoom; ++i) {
        part += kLetters[value % 62];
        value /= 62;
    }
    return part;
}

}  // namespace

void remove_leftover_temporaries() {
    // A process ended by the task manager leaves its temporary file, named as such; Windows
    // gives no lock that outlives a process for a later run to find it by.
}

int create_temporary_file(const std::string& target, std::string& path) {
    const std::size_t slash = target.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    std::string file_name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::size_t room = kMarker.size() + kPidRoom + 1 + kRandomRoom;
    const std::size_t keep = kNameMax > room ? kNameMax - room : 1;
    // Cut at a character's start, never inside one of UTF-8's multi-byte sequences.
    std::size_t cut = std::min(keep, file_name.size());
    while (cut > 0 && cut < file_name.size() && (file_name[cut] & 0xC0) == 0x80) --cut;
    file_name.resize(cut);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "\\" + file_name + std::string(kMarker) +
                                 std::to_string(GetCurrentProcessId()) + "-" + random_part();
        const std::wstring wide = wide_text(name);
        const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            errno = errno_of_last_error();
            return -1;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(wide.c_str());
            errno = EMFILE;
            return -1;
        }
        remember(wide);
        path = name;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

void forget_temporary_file(const std::string& path) {
    const std::wstring wide = wide_text(path);
    for (Slot& slot : g_slots) {
        if (slot.state.load() == 2 && wide == slot.path) {
            slot.state.store(0);
            return;
        }
    }
}

void remove_temporary_files_now() {
    for (Slot& slot : g_slots) {
        if (slot.state.load() == 2) DeleteFileW(slot.path);
    }
}

void handle_end_signals(void (*handler)(int)) {
    g_end_handler = handler;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void handle_signals_for_outputs() {
    handle_end_signals(end_by_event);
}

}  // namespace io
