// The files a program writes, opened and checked before anything runs and finished at the end.
//
// `-` is standard output. A regular file is replaced atomically: the bytes go to a temporary file
// in the same folder, which is flushed, given the target's permission bits (a new file: the
// umask's) and renamed over the target. A symbolic link's target is replaced and the link stays.
// A FIFO or a character device is written in place, as a stream. A file with other hard links,
// or one whose owner a replacement could not keep, is written through in place once its whole
// new contents are safe in the temporary file, so that the links and the owner stay; a
// replacement that cannot keep the owner says so (warning()). Everything that can be wrong
// with an output (a folder, a missing folder, no permission, a name too long, two outputs on one
// file, an output on an input) is found when the outputs are opened.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace io {

// A file as the user named it: the option that took it and its path ("-" for the standard
// stream).
struct NamedPath {
    std::string option;  // e.g. "--wav"; "" for a file named by no option (messages name it alone)
    std::string path;
    // For an output: the option of an input whose file it may replace, as --save may replace the
    // message --load read whole, to edit a file in place. Empty: none.
    std::string may_replace = {};
};

// How the user's words name a file in messages: 'PATH', or standard input or output for "-".
std::string file_words(const NamedPath& file, bool is_output);

class Output {
  public:
    Output(Output&& other) noexcept;
    Output& operator=(Output&& other) noexcept;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // An output never committed leaves nothing behind: its temporary file is removed.
    ~Output();

    const NamedPath& name() const { return name_; }
    // Where the bytes go: the temporary file, or the stream itself.
    int fd() const { return fd_; }
    // True for a temporary file (which may be seeked and rewritten), false for a stream.
    bool seekable() const { return !temporary_path_.empty(); }

    // Appends `bytes`. On failure returns false with the reason in `error`.
    bool write(std::span<const std::uint8_t> bytes, std::string& error);
    bool write(std::string_view text, std::string& error);
    // Finishes the output: a temporary file is flushed and put in place over the target, a
    // stream is closed (standard output is left open). On failure the target is untouched.
    // After hold_until_all_done(), the temporary file is flushed but not yet put in place.
    bool commit(std::string& error);
    // Makes commit() leave the temporary file ready beside the target, for put_all_in_place().
    void hold_until_all_done() { held_ = true; }
    // What the user should know about a commit that succeeded (the owner changed), or "".
    const std::string& warning() const { return warning_; }
    // The message for a failed operation on this output, with the system's reason `errno_value`.
    std::string failure(std::string_view what, int errno_value) const;

  private:
    friend std::optional<std::vector<Output>> open_outputs(const std::vector<NamedPath>&,
                                                           const std::vector<NamedPath>&,
                                                           std::string&);
    friend bool put_all_in_place(std::vector<Output>& outputs, std::string& error);
    Output() = default;
    void release();
    // Flushes and closes the temporary file, with the target's permission bits and owner.
    bool finish(std::string& error);
    // Puts the finished temporary file in place: renamed over the target, or written through.
    bool put_in_place(std::string& error);
    bool write_through(std::string& error);

    NamedPath name_;
    int fd_ = -1;
    bool owns_fd_ = false;
    std::string target_path_;     // the file to replace: the named path with links followed
    std::string temporary_path_;  // "" for a stream
    unsigned new_file_mode_ = 0666;
    bool held_ = false;
    bool finished_ = false;
    bool through_ = false;  // put in place by writing through the target
    std::string warning_;
};

// Puts in place every output whose commit() was held, once all of them have been written, so
// that a run's outputs are replaced all together or, when one fails before, none is.
bool put_all_in_place(std::vector<Output>& outputs, std::string& error);

// Checks and opens every output in `outputs`, in order: temporary files are created, streams
// opened. `inputs` are the files the program reads, which no output may be. On any problem
// returns nullopt with a message naming the option and the path (both paths for a conflict), and
// nothing is left behind.
std::optional<std::vector<Output>> open_outputs(const std::vector<NamedPath>& outputs,
                                                const std::vector<NamedPath>& inputs,
                                                std::string& error);

// Writes `bytes` to `file` as one output (opened, written and committed), for a program that
// writes one file at a time. On failure returns false with the reason, and nothing is left.
// `warning`, when given, gets what the user should know of a write that succeeded.
bool write_file(const NamedPath& file, std::span<const std::uint8_t> bytes, std::string& error,
                std::string* warning = nullptr);

// Writes `text` to standard output, all of it. On failure returns false with the reason.
bool write_standard_output(std::string_view text, std::string& error);

// For a program that writes outputs: a closed pipe becomes a write error (EPIPE) instead of
// ending the program, and SIGTERM, SIGINT and SIGHUP (unless ignored from the start) remove the
// temporary files of open outputs before ending the program as the signal would have.
void handle_signals_for_outputs();

// As handle_signals_for_outputs(), with SIGTERM, SIGINT and SIGHUP going to `handler`, for a
// program that ends in its own way on them.
void handle_end_signals(void (*handler)(int));

// Removes the temporary files of every open output. Only async-signal-safe calls, for hosts
// that handle the end signals themselves and then end at once.
void remove_temporary_files_now();

}  // namespace io
