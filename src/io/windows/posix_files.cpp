/*
 * Carries out POSIX-style file calls through the Win32 API and the C library. Paths pass through
 * wide_text, and descriptors are turned into handles where a Win32 call does the work. Errors of
 * those calls go through errno_of, so that callers test errno as they do on Linux. Calls about
 * owners and permission bits simply report success or 0. pread and pwrite borrow the descriptor's
 * file position and put it back, so a descriptor must not be used from two threads at once around
 * them.
 */
#include "io/windows/posix_files.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace io {

namespace {

// Several Windows errors share one errno, and those not listed become EIO. A lock violation is
// EACCES here; flock picks it out beforehand, because there it means that the lock is taken.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_INVALID_NAME:
            return EINVAL;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        default:
            return EIO;
    }
}

// Call it straight after the failing call: another Win32 call in between may replace the last
// error.
int fail_with_last_error() {
    errno = errno_of(GetLastError());
    return -1;
}

// Fills `info` from an open handle: its kind, and for a file on a disk its volume, index, links,
// size and time.
int fill(HANDLE handle, struct stat& info) {
    // Cleared first, so that the early returns below leave size, identity and times at zero.
    info = {};
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_PIPE) {
        info.st_mode = _S_IFIFO;
        return 0;
    }
    if (type == FILE_TYPE_CHAR) {
        info.st_mode = _S_IFCHR;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION about{};
    if (!GetFileInformationByHandle(handle, &about)) {
        // A handle that tells no more (a redirected stream under Wine, say): a regular file of
        // unknown identity, as far as its kind goes.
        info.st_mode = type == FILE_TYPE_DISK ? _S_IFREG : _S_IFCHR;
        return 0;
    }
    info.st_mode = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? _S_IFDIR : _S_IFREG;
    info.st_dev = about.dwVolumeSerialNumber;
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 2 give 4294967298.
    info.st_ino =
        (static_cast<unsigned long long>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    info.st_nlink = about.nNumberOfLinks;
    info.st_size = (static_cast<long long>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
    // 100 ns steps since 1601 to seconds since 1970.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(about.ftLastWriteTime.dwHighDateTime) << 32) |
        about.ftLastWriteTime.dwLowDateTime;
    // 11644473600 is the number of seconds from 1601 to 1970. Ticks of 116444736015000000 give
    // second 1 here, and the remainder of 5000000 gives 500000000 ns below.
    info.st_mtime = static_cast<std::time_t>(ticks / 10000000ULL - 11644473600ULL);
    info.st_mtim.tv_sec = info.st_mtime;
    info.st_mtim.tv_nsec = static_cast<long>(ticks % 10000000ULL) * 100;
    return 0;
}

}  // namespace

// The first conversion only measures, the second fills. The size is passed explicitly, so no
// terminator is counted; empty text returns early because the API refuses a length of zero.
std::wstring wide_text(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string utf8_text(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

// Starts at 1 to leave out the program's name. When the command line cannot be split, the list is
// empty. The words come in one block, which LocalFree releases.
std::vector<std::string> utf8_arguments() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; words && i < count; ++i) arguments.push_back(utf8_text(words[i]));
    if (words) LocalFree(words);
    return arguments;
}

void prepare_windows_console() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
}

int open(const char* path, int flags, int mode) {
    const std::wstring name = wide_text(path);
    // Of `mode` only the owner's write bit counts: 0600 and 0666 make a writable file, 0444 a
    // read-only one. _O_NOINHERIT is added for every file, since O_CLOEXEC may be 0 here.
    const int fd = _wopen(name.c_str(), flags | _O_BINARY | _O_NOINHERIT,
                          (mode & 0200) ? _S_IREAD | _S_IWRITE : _S_IREAD);
    if (fd >= 0 || errno != EACCES) return fd;
    // The C library opens no folder (EACCES): a folder opened to be read is opened here, so
    // that the caller finds what it is, as on Linux.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EACCES;
        return -1;
    }
    // A folder opened for writing gets EISDIR, the answer Linux gives.
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EISDIR;
        return -1;
    }
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail_with_last_error();
    // On success the descriptor owns the handle and closes it with itself; only on failure is it
    // still ours to close.
    const int folder = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (folder < 0) CloseHandle(handle);
    return folder;
}

long write(int fd, const void* bytes, std::size_t size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD written = 0;
    // At most 1 GiB goes out per call, so the count fits both a DWORD and Windows' 32-bit long.
    // Callers must loop: a 3 GiB buffer takes at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(handle, bytes, chunk, &written, nullptr)) {
        // Bytes already written are reported as a short write.
        if (written > 0) return static_cast<long>(written);
        return fail_with_last_error();
    }
    return static_cast<long>(written);
}

int stat(const char* path, struct stat* info) {
    // Opened for nothing but its attributes, with the folder flag so that a folder opens too.
    const HANDLE handle = CreateFileW(wide_text(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail_with_last_error();
    const int result = fill(handle, *info);
    CloseHandle(handle);
    return result;
}

int lstat(const char* path, struct stat* info) {
    // Links are followed just as in stat, so no path is reported as a link.
    return io::stat(path, info);
}

int fstat(int fd, struct stat* info) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return fill(handle, *info);
}

int unlink(const char* path) {
    // The C library sets errno itself here, as it does for access and mkdir below, so nothing is
    // translated.
    return _wunlink(wide_text(path).c_str());
}

int access(const char* path, int how) {
    return _waccess(wide_text(path).c_str(), how);
}

int mkdir(const char* path, int) {
    return _wmkdir(wide_text(path).c_str());
}

int rename(const char* from, const char* to) {
    const std::wstring source = wide_text(from), target = wide_text(to);
    // ReplaceFileW keeps the target's attributes and security; MoveFileExW serves where there is
    // no target yet, or where the volume cannot replace.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr))
        return 0;
    // Also reached when ReplaceFileW fails, so errno tells of this second try. Copying is not
    // allowed for, so a move to another volume fails with EXDEV, as on Linux.
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return fail_with_last_error();
}

long readlink(const char*, char*, std::size_t) {
    // EINVAL is what POSIX gives for a path that is no link, so callers take each path as a plain
    // name.
    errno = EINVAL;
    return -1;
}

long pathconf(const char*, int) {
    return 255;  // NTFS, FAT's long names and ReFS: 255 UTF-16 units
}

int fcntl(int fd, int command, int) {
    if (_get_osfhandle(fd) == -1) {
        errno = EBADF;
        return -1;
    }
    // Flags are not tracked: F_GETFL answers O_RDWR however the file was opened, and other
    // commands succeed without doing anything.
    return command == F_GETFL ? O_RDWR : 0;
}

int fsync(int fd) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // Only disk files are flushed; flushing a pipe could wait until its reader has taken
    // everything.
    if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
    return FlushFileBuffers(handle) ? 0 : fail_with_last_error();
}

int fchmod(int, int) {
    return 0;
}

int fchown(int, int, int) {
    return 0;
}

int geteuid() {
    // Matches the st_uid of 0 that fill leaves, so a comparison of a file's owner with the user
    // holds.
    return 0;
}

int getegid() {
    return 0;
}

long pread(int fd, void* buffer, std::size_t size, long long at) {
    // What cannot seek, such as a pipe, fails here before anything is read.
    const long long was = _lseeki64(fd, 0, SEEK_CUR);
    if (was < 0 || _lseeki64(fd, at, SEEK_SET) < 0) return -1;
    const int got = _read(fd, buffer, static_cast<unsigned>(size));
    // Seeking back may change errno, so the read's own value is kept over it.
    const int saved = errno;
    _lseeki64(fd, was, SEEK_SET);
    errno = saved;
    return got;
}

long pwrite(int fd, const void* buffer, std::size_t size, long long at) {
    // As in pread: with the position at 100, a write at 0 leaves it at 100, even when the write
    // fails.
    const long long was = _lseeki64(fd, 0, SEEK_CUR);
    if (was < 0 || _lseeki64(fd, at, SEEK_SET) < 0) return -1;
    const int put = _write(fd, buffer, static_cast<unsigned>(size));
    const int saved = errno;
    _lseeki64(fd, was, SEEK_SET);
    errno = saved;
    return put;
}

int flock(int fd, int how) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // Zeroed, it sets the range's start at offset 0; with the largest length this covers the whole
    // file. Unlocking must name the same range.
    OVERLAPPED whole{};
    if (how & LOCK_UN) return UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole) ? 0 : -1;
    DWORD flags = (how & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (how & LOCK_NB) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &whole)) return 0;
    // EWOULDBLOCK tells a caller using LOCK_NB that another holder has the lock, apart from real
    // errors.
    errno = GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : errno_of(GetLastError());
    return -1;
}

int mkostemp(char* name, int) {
    const std::size_t length = std::strlen(name);
    if (length < 6) {
        errno = EINVAL;
        return -1;
    }
    // Lower case and digits only, since Windows file names usually differ by more than case.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        unsigned long long value = static_cast<unsigned long long>(now.QuadPart) * 2654435761ULL +
                                   static_cast<unsigned long long>(attempt) * 40503ULL +
                                   GetCurrentProcessId();
        // Overwrites the last six characters in place, lowest digit first: a value of 37 gives
        // "bbaaaa".
        for (std::size_t i = length - 6; i < length; ++i) {
            name[i] = kLetters[value % 36];
            value /= 36;
        }
        // O_EXCL refuses a name already in use, so the file is new. Only EEXIST leads to another
        // try; after 100 of them it is the errno the caller sees.
        const int fd = io::open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::tm* localtime_r(const std::time_t* when, std::tm* local) {
    // localtime_s takes its arguments the other way round and returns an error number, 0 for
    // success.
    return localtime_s(local, when) == 0 ? local : nullptr;
}

// Gives other files the translation above, which is local to this one; it too must follow the
// failing call directly.
int errno_of_last_error() {
    return errno_of(GetLastError());
}

}  // namespace io
