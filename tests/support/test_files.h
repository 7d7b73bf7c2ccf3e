// Scratch folders and external commands for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

struct CommandResult {
    int status = -1;  // exit status, -1 if it did not exit normally
    std::string out;
    std::string err;
};

// Runs a shell command line, capturing standard output and error.
CommandResult run_command(const std::string& command_line);

// Quotes a string for the shell.
std::string quoted(const std::string& text);

// The whole content of the file at `path` ("" when it cannot be read).
std::string read_file(const std::string& path);
// The same as bytes (none when it cannot be read).
std::vector<std::uint8_t> read_file_bytes(const std::string& path);

// How many times `part` occurs in `text`, overlapping ones too.
std::size_t count_of(const std::string& text, const std::string& part);

bool have_sox();

// Runs a shell command line with output thrown away; its exit status and the largest resident
// set of it and the processes it waited for, in KiB.
struct MeasuredRun {
    int status = -1;
    long max_rss_kib = 0;
};
MeasuredRun run_measured(const std::string& command_line);

// A program started with pipes on its standard input and output, for feeding it a stream.
class PipedProgram {
  public:
    explicit PipedProgram(const std::vector<std::string>& args);
    ~PipedProgram();
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    bool write(const void* bytes, size_t size);
    void close_input();
    // Reads its output until it contains `text` or `timeout_ms` passes; whether it did.
    bool wait_for_output(const std::string& text, int timeout_ms);
    // Closes its input, reads the rest of its output and waits for its exit status.
    int finish();
    // Sends `signal` with its input still open, reads the rest of its output and waits for it
    // to end: its exit status, or -1 when it did not end by itself (the signal killed it).
    int end_by(int signal);
    const std::string& output() const { return output_; }

  private:
    bool read_some(int timeout_ms);
    int pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string output_;
};

}  // namespace testing_support
