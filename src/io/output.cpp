/*
 * Checks a program's outputs as a group, opens them, and puts the finished files over their
 * targets. open_outputs first makes a Plan for each output and compares identities, so nothing is
 * opened until all of them pass. A regular file is written to a temporary file; commit() then runs
 * finish() (owner, mode, flush, close) and put_in_place() (rename or write_through()), while a
 * held output stops after finish() until put_all_in_place(). An empty temporary_path_ marks a
 * stream, or a file already in place, and release() cleans up whatever was not completed.
 */
#include "io/output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "io/temporary_files.h"
#include "io/windows/posix_files.h"
#include "io/words.h"

namespace io {

namespace {

// Bounds the walk in follow_links, so that links leading round in a circle end in ELOOP instead of
// an endless loop.
constexpr int kMaxLinkHops = 40;

std::string folder_of(const std::string& path) {
#ifdef _WIN32
    // The path's own bytes: std::filesystem would read them in the ANSI code page, not UTF-8.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // The slash stays when it is the root's own: "C:\a.txt" gives "C:\", because "C:" alone means
    // the current folder of that drive. "C:\x\a.txt" gives "C:\x".
    return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1)
                                                        : path.substr(0, slash);
#else
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as "a.wav" has no parent part; "." gives stat and pathconf a folder to ask
    // about.
    return folder.empty() ? std::string(".") : folder;
#endif
}

std::string file_name_of(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
#else
    return std::filesystem::path(path).filename().string();
#endif
}

// "OPTION: " to start a message about a file, or "" for a file named by no option.
std::string option_lead(const NamedPath& file) {
    return file.option.empty() ? std::string() : file.option + ": ";
}

std::string error_text(int errno_value) {
    return std::strerror(errno_value);
}

// Writes all of `bytes` to `fd`; returns 0, or the reason it could not.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
    // One write may take only part of the bytes, as a pipe often does, so the loop goes on from
    // `done` until the whole span is out.
    std::size_t done = 0;
    while (done < bytes.size()) {
#ifdef _WIN32
        const ssize_t written = io::write(fd, bytes.data() + done, bytes.size() - done);
#else
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
#endif
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // A write that takes nothing and reports no error would repeat forever; it is reported as
        // a full disk instead.
        if (written == 0) return ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The file a path names with its symbolic links followed, also when the last link dangles
// (the file it names is then to be created). Returns "" with errno set when the links loop.
std::string follow_links(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        // A name that does not exist also ends the walk: for a dangling link that name is the
        // answer.
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        // Some file systems, /proc among them, report a link's size as 0, so PATH_MAX is the room
        // taken then. readlink adds no terminating zero, which is why `to` is built from the
        // returned length.
        std::vector<char> target(
            static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return "";
        const std::string to(target.data(), static_cast<std::size_t>(length));
        // A relative target counts from the link's own folder, not the current one: "/a/b/link"
        // pointing to "../c" becomes "/a/b/../c".
        path = to.starts_with('/') ? to : folder_of(path) + "/" + to;
    }
    errno = ELOOP;
    return "";
}

// What a file is, for telling two names of one file apart: its device and inode, or, for a file
// not there yet, its folder's and its name.
struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string new_name;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of_existing(const std::string& path) {
    struct stat info {};
    // Here "-" means standard output, so a caller must not pass an input's "-". stat follows
    // links, so a link and its target have the same identity.
    if (path == "-" ? fstat(STDOUT_FILENO, &info) != 0 : stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino, ""};
}

// An output as checked, before anything is opened.
struct Plan {
    enum class Kind { kStandardOutput, kStream, kRegular } kind = Kind::kRegular;
    std::string target;  // the file to write or replace
    Identity identity;
};

std::string describe(const NamedPath& file, bool is_output) {
    return file.option.empty() ? file_words(file, is_output)
                               : file.option + " " + file_words(file, is_output);
}

// Checks one output; on a problem returns nullopt with `error` set.
std::optional<Plan> plan_output(const NamedPath& output, std::string& error) {
    const std::string prefix = option_lead(output);
    const std::string words = file_words(output, true);
    if (output.path.empty()) {
        error = output.option + " needs a file name";
        return std::nullopt;
    }
    if (output.path == "-") {
        // Asks for the descriptor's access mode, so a closed or read-only standard output is found
        // without writing a byte to it.
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            error = prefix + "standard output is not open for writing";
            return std::nullopt;
        }
        Plan plan{Plan::Kind::kStandardOutput, "", {}};
        // With the identity known, "-" also clashes with a path to the same file, as when standard
        // output is redirected to out.wav and another output names out.wav.
        if (auto id = identity_of_existing("-")) plan.identity = *id;
        return plan;
    }
    struct stat info {};
    if (stat(output.path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = prefix + words + " is a folder";
            return std::nullopt;
        }
        const Identity identity{info.st_dev, info.st_ino, ""};
        if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))
            return Plan{Plan::Kind::kStream, output.path, identity};
        if (!S_ISREG(info.st_mode)) {
            error = prefix + words + " is not a regular file, a FIFO or a character device";
            return std::nullopt;
        }
    } else if (errno != ENOENT) {
        // ENOENT alone passes, for a file still to be created or a dangling link. Other reasons,
        // such as a folder that may not be searched, refuse the output.
        error = prefix + "cannot write " + words + ": " + error_text(errno);
        return std::nullopt;
    }
    // rename() over a symbolic link would replace the link itself, so the target has to be the
    // file at the end of the chain. The folder checks below are about that file's folder too,
    // which may differ from the link's.
    const std::string target = follow_links(output.path);
    if (target.empty()) {
        error = prefix + "cannot write " + words + ": " + error_text(errno);
        return std::nullopt;
    }
    const std::string folder = folder_of(target);
    struct stat folder_info {};
    if (stat(folder.c_str(), &folder_info) != 0) {
        error = prefix + "cannot write " + words + ": " +
                (errno == ENOENT ? "there is no folder " + quoted_text(folder)
                                 : quoted_text(folder) + ": " + error_text(errno));
        return std::nullopt;
    }
    if (!S_ISDIR(folder_info.st_mode)) {
        error = prefix + "cannot write " + words + ": " + quoted_text(folder) + " is not a folder";
        return std::nullopt;
    }
    const std::string file_name = file_name_of(target);
    const long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when there is no limit or it cannot tell, and the check is then skipped. A
    // name that is too long is refused here rather than at the rename, after all the work.
    if (name_max > 0 && file_name.size() > static_cast<std::size_t>(name_max)) {
        error = prefix + "cannot write " + words + ": " + error_text(ENAMETOOLONG);
        return std::nullopt;
    }
    Plan plan{Plan::Kind::kRegular, target, {}};
    // A new file has no inode yet, so its folder's identity and its name stand in: "out.wav" and
    // "./out.wav" come out equal. For an existing file new_name is empty, which keeps the two
    // sorts apart.
    if (auto id = identity_of_existing(target))
        plan.identity = *id;
    else
        plan.identity = Identity{folder_info.st_dev, folder_info.st_ino, file_name};
    return plan;
}

mode_t current_umask() {
    // umask() can only be read by setting it, so it is 0 until the next line puts it back. Call
    // this while no other thread creates files.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

std::string file_words(const NamedPath& file, bool is_output) {
    if (file.path == "-") return is_output ? "standard output" : "standard input";
    return quoted_text(file.path);
}

// The members already hold their defaults (no descriptor, no temporary file), so the release()
// inside the assignment finds nothing to do.
Output::Output(Output&& other) noexcept {
    *this = std::move(other);
}

Output& Output::operator=(Output&& other) noexcept {
    if (this != &other) {
        // What this output held is closed and its temporary file removed before the members are
        // overwritten; afterwards nothing would know of them.
        release();
        name_ = std::move(other.name_);
        fd_ = std::exchange(other.fd_, -1);
        owns_fd_ = std::exchange(other.owns_fd_, false);
        target_path_ = std::move(other.target_path_);
        // Like fd_ and owns_fd_, this must be emptied in `other`, or its destructor would delete
        // the file that now belongs to this output.
        temporary_path_ = std::exchange(other.temporary_path_, "");
        new_file_mode_ = other.new_file_mode_;
        held_ = other.held_;
        finished_ = other.finished_;
        through_ = other.through_;
        warning_ = std::move(other.warning_);
    }
    return *this;
}

Output::~Output() {
    release();
}

void Output::release() {
    // Standard output is used with owns_fd_ false, so it is never closed here.
    if (owns_fd_ && fd_ >= 0) close(fd_);
    fd_ = -1;
    owns_fd_ = false;
    if (!temporary_path_.empty()) {
        unlink(temporary_path_.c_str());
        forget_temporary_file(temporary_path_);
        temporary_path_.clear();
    }
}

std::string Output::failure(std::string_view what, int errno_value) const {
    // Gives, for instance, "--wav: cannot write 'a.wav': No space left on device".
    return option_lead(name_) + std::string(what) + " " + file_words(name_, true) + ": " +
           error_text(errno_value);
}

bool Output::write(std::span<const std::uint8_t> bytes, std::string& error) {
    if (const int why = write_all(fd_, bytes)) {
        error = failure("cannot write", why);
        return false;
    }
    return true;
}

bool Output::write(std::string_view text, std::string& error) {
    return write(bytes_of(text), error);
}

bool Output::commit(std::string& error) {
    // Also reached when commit() is called again after the file was put in place; there is nothing
    // left to close and it returns true.
    if (temporary_path_.empty()) {
        // close() can be the first to report a failed write. fd_ becomes -1 before the result is
        // known, so release() cannot close the same number again.
        if (owns_fd_ && close(std::exchange(fd_, -1)) != 0) {
            owns_fd_ = false;
            error = failure("cannot write", errno);
            return false;
        }
        owns_fd_ = false;
        return true;
    }
    // finish() closes the descriptor, so it must not run again once it succeeded; a repeated
    // commit() goes straight to the second step.
    if (!finished_ && !finish(error)) return false;
    return held_ || put_in_place(error);
}

bool Output::finish(std::string& error) {
    // A replaced file keeps its owner, group and permission bits; a new one gets the umask's.
    struct stat target {};
    // The target is looked at now, not when the output was opened, so the mode and owner are those
    // it has at the commit.
    const bool replacing = stat(target_path_.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    const mode_t mode = replacing ? target.st_mode & 07777 : static_cast<mode_t>(new_file_mode_);
    through_ = false;
    if (replacing) {
        // Giving the file to another owner takes root; a group takes membership of it.
        const bool owner_kept = target.st_uid == geteuid() || fchown(fd_, target.st_uid, -1) == 0;
        const bool group_kept = target.st_gid == getegid() || fchown(fd_, -1, target.st_gid) == 0;
        if (target.st_nlink > 1 || !owner_kept || !group_kept) {
            // Written through in place, the file keeps its links and its owner.
            if (access(target_path_.c_str(), W_OK) == 0)
                through_ = true;
            else if (target.st_nlink > 1)
                warning_ = option_lead(name_) + file_words(name_, true) +
                           " is replaced, and its other hard links keep the old contents (the "
                           "file itself cannot be written)";
            else
                warning_ = option_lead(name_) + file_words(name_, true) +
                           " is replaced, and now belongs to you rather than to its owner";
        }
    }
    // The flush comes before any rename, or a crash could leave the target's name on a file with
    // missing contents. The mode is set after the fchown calls, since a change of owner can clear
    // the set-user-ID and set-group-ID bits.
    if (fsync(fd_) != 0 || fchmod(fd_, mode) != 0) {
        error = failure("cannot write", errno);
        return false;
    }
    owns_fd_ = false;
    if (close(std::exchange(fd_, -1)) != 0) {
        error = failure("cannot write", errno);
        return false;
    }
    finished_ = true;
    return true;
}

bool Output::put_in_place(std::string& error) {
    if (temporary_path_.empty()) return true;
    if (through_) return write_through(error);
    // rename() swaps the name in one step, so a reader sees the old file or the new one, whole. If
    // it fails, temporary_path_ stays set and release() removes the file.
    if (rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
        error = failure("cannot replace", errno);
        return false;
    }
    forget_temporary_file(temporary_path_);
    temporary_path_.clear();
    return true;
}

bool Output::write_through(std::string& error) {
    const int from = open(temporary_path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        error = failure("cannot write", errno);
        return false;
    }
    // Opened without O_TRUNC, so the old contents are not dropped by the open itself. Until the
    // copy starts the target is untouched, and a failure here leaves the temporary file to
    // release().
    const int to = open(target_path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (to < 0) {
        error = failure("cannot write", errno);
        close(from);
        return false;
    }
    int why = 0;
    off_t size = 0;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) why = errno;
        if (got <= 0) break;
        if ((why = write_all(to, {buffer.data(), static_cast<std::size_t>(got)}))) break;
        size += got;
    }
    // Cuts off what is left of a longer old file: 100 new bytes over 300 old ones leave a file of
    // 100. After a failed copy the length is left alone.
    if (!why && (ftruncate(to, size) != 0 || fsync(to) != 0)) why = errno;
    // The first reason is the one reported; a failing close() counts only when nothing failed
    // before it.
    if (close(to) != 0 && !why) why = errno;
    close(from);
    if (why) {
        // The target may be half written now: the whole new contents stay for the user.
        error = failure("cannot write", why) + "; the whole new file is kept as " +
                quoted_text(temporary_path_);
        forget_temporary_file(temporary_path_);
        // With the path cleared, release() no longer deletes the file that the message has just
        // promised to keep.
        temporary_path_.clear();
        return false;
    }
    unlink(temporary_path_.c_str());
    forget_temporary_file(temporary_path_);
    temporary_path_.clear();
    return true;
}

bool put_all_in_place(std::vector<Output>& outputs, std::string& error) {
    for (Output& output : outputs) {
        // Outputs that are not held, or whose commit() has not finished, are passed over. The
        // first failure ends the loop; outputs after it keep their targets as they were.
        if (output.held_ && output.finished_ && !output.put_in_place(error)) return false;
    }
    return true;
}

std::optional<std::vector<Output>> open_outputs(const std::vector<NamedPath>& outputs,
                                                const std::vector<NamedPath>& inputs,
                                                std::string& error) {
    std::vector<Plan> plans;
    for (const NamedPath& output : outputs) {
        std::optional<Plan> plan = plan_output(output, error);
        if (!plan) return std::nullopt;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            // This holds for streams as well: two outputs to one FIFO, or both to "-", are
            // refused.
            if (plans[i].identity == plan->identity) {
                error = describe(outputs[i], true) + " and " + describe(output, true) +
                        " are one file: each output needs a file of its own";
                return std::nullopt;
            }
        }
        for (const NamedPath& input : inputs) {
            // "-" is skipped because identity_of_existing would take it for standard output. The
            // last test lets an output with may_replace "--load" write over the file that --load
            // named.
            if (input.path == "-" || output.path == "-" || input.option == output.may_replace)
                continue;
            // An input that does not exist gives nullopt, which equals no plan.
            if (identity_of_existing(input.path) == plan->identity) {
                error =
                    describe(output, true) + " would overwrite the input " + describe(input, false);
                return std::nullopt;
            }
        }
        plans.push_back(std::move(*plan));
    }

    // The mode is later set with fchmod, which ignores the umask, so the mask is applied by hand:
    // 0666 with umask 022 gives 0644.
    const unsigned new_file_mode = 0666 & ~current_umask();
    std::vector<Output> opened;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        Output output;
        output.name_ = outputs[i];
        output.target_path_ = plans[i].target;
        output.new_file_mode_ = new_file_mode;
        switch (plans[i].kind) {
            case Plan::Kind::kStandardOutput:
                output.fd_ = STDOUT_FILENO;
                break;
            case Plan::Kind::kStream:
                // Opening a FIFO for writing waits here until something opens it for reading.
                output.fd_ = open(plans[i].target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
                output.owns_fd_ = output.fd_ >= 0;
                break;
            case Plan::Kind::kRegular:
                output.fd_ = create_temporary_file(plans[i].target, output.temporary_path_);
                output.owns_fd_ = output.fd_ >= 0;
                break;
        }
        if (output.fd_ < 0) {
            error = output.failure("cannot write", errno);
            // Returning destroys `opened`, and with it the temporary files and streams of the
            // outputs before this one.
            return std::nullopt;
        }
        opened.push_back(std::move(output));
    }
    return opened;
}

bool write_file(const NamedPath& file, std::span<const std::uint8_t> bytes, std::string& error,
                std::string* warning) {
    // `outputs` is local, so when the write or the commit fails its destructor removes the
    // temporary file.
    std::optional<std::vector<Output>> outputs = open_outputs({file}, {}, error);
    if (!outputs || !outputs->front().write(bytes, error) || !outputs->front().commit(error))
        return false;
    if (warning) *warning = outputs->front().warning();
    return true;
}

bool write_standard_output(std::string_view text, std::string& error) {
    if (const int why = write_all(STDOUT_FILENO, bytes_of(text))) {
        error = "cannot write standard output: " + error_text(why);
        return false;
    }
    return true;
}

}  // namespace io
