// The POSIX file calls the programs make, for Windows: in namespace io, so that io's own code
// and the hosts call these instead of the C library's. Paths are UTF-8 and go to the
// wide-character API, so that any name opens; files are opened in binary mode and not inherited;
// a file is replaced with ReplaceFileW (keeping the target's attributes) or MoveFileExW, written
// through to the disk. What Windows has no notion of (symbolic links as targets, owners,
// permission bits, non-blocking opens) is left out.
#pragma once

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_ACCMODE
#define O_ACCMODE (O_RDONLY | O_WRONLY | O_RDWR)
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) false
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(mode) false
#endif
#ifndef S_ISBLK
#define S_ISBLK(mode) false
#endif
#ifndef F_GETFL
#define F_GETFL 3
#define F_SETFL 4
#endif
#ifndef _PC_NAME_MAX
#define _PC_NAME_MAX 3
#endif
#ifndef W_OK
#define W_OK 2
#endif
#ifndef LOCK_EX
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#endif

namespace io {

// UTF-8 to UTF-16 and back; ill-formed UTF-8 becomes U+FFFD.
std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

// The program's arguments as UTF-8, from the wide command line (main's argv is in the ANSI
// code page, which cannot hold every name).
std::vector<std::string> utf8_arguments();

// Standard input, output and error in binary mode (no CR added or taken away), and the console
// in UTF-8: done once at start-up by each program.
void prepare_windows_console();

// What the programs read of a file: its kind (the C library's S_IF bits), its volume and 64-bit
// index in place of a device and an inode, its links and its size.
struct stat {
    unsigned long long st_dev = 0;
    unsigned long long st_ino = 0;
    unsigned st_mode = 0;
    unsigned st_nlink = 0;
    int st_uid = 0;
    int st_gid = 0;
    long long st_size = 0;
    std::time_t st_mtime = 0;
    struct {
        std::time_t tv_sec = 0;
        long tv_nsec = 0;
    } st_mtim;
};

// Opens a file, or a folder for reading (which fstat then tells as a folder).
int open(const char* path, int flags, int mode = 0666);
// Writes through WriteFile, which tells a short write and a full disk apart (the C library's
// _write says EINVAL for both under Wine).
long write(int fd, const void* bytes, std::size_t size);
int stat(const char* path, struct stat* info);
int lstat(const char* path, struct stat* info);
int fstat(int fd, struct stat* info);
int unlink(const char* path);
int access(const char* path, int how);
int mkdir(const char* path, int mode);
// Moves `from` over `to`, replacing it, and returns when the move is on the disk.
int rename(const char* from, const char* to);
long readlink(const char* path, char* buffer, std::size_t size);
long pathconf(const char* path, int name);
int fcntl(int fd, int command, int value = 0);
int fsync(int fd);
int fchmod(int fd, int mode);
int fchown(int fd, int owner, int group);
int geteuid();
int getegid();
long pread(int fd, void* buffer, std::size_t size, long long at);
long pwrite(int fd, const void* buffer, std::size_t size, long long at);
// A lock on the whole file (LockFileEx), held until unlocked or closed.
int flock(int fd, int how);
// Makes and opens a new file from a name ending in XXXXXX.
int mkostemp(char* name, int flags);
std::tm* localtime_r(const std::time_t* when, std::tm* local);

// errno's value for the last Windows error.
int errno_of_last_error();

}  // namespace io

// Inside a namespace of the hosts: the calls above in place of the C library's.
#define QUELM_WINDOWS_FILE_CALLS \
    using io::open;              \
    using io::stat;              \
    using io::lstat;             \
    using io::fstat;             \
    using io::unlink;            \
    using io::access;            \
    using io::mkdir;             \
    using io::rename;            \
    using io::fsync;             \
    using io::pread;             \
    using io::pwrite;            \
    using io::flock;             \
    using io::mkostemp;          \
    using io::localtime_r;

#else
#define QUELM_WINDOWS_FILE_CALLS
#endif
