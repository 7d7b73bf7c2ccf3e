// Scratch files and external commands for the receiver's tests.
#pragma once

#include <string>

namespace testing_files {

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

bool have_sox();

}  // namespace testing_files
