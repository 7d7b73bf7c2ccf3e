/*
 * Gives tests scratch directories, file reading and shell commands with captured output.
 * run_command sends both streams to files in a TempDir of its own and reads them back before that
 * directory is removed.
 */
#include "decode/test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_files {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quelm-decode-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    // A quote cannot stand inside single quotes, so the string is closed, the quote escaped and
    // the string reopened: a'b becomes 'a'\''b'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

CommandResult run_command(const std::string& command_line) {
    TempDir dir;
    const std::string out = dir.path("out"), err = dir.path("err");
    // In a pipeline the appended redirections apply to the last command alone.
    const int raw = std::system((command_line + " >" + quoted(out) + " 2>" + quoted(err)).c_str());
    CommandResult result;
    // A failed launch or a death by signal leaves status at its default.
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

bool have_sox() {
    static const bool found = run_command("sox --version").status == 0;
    return found;
}

}  // namespace testing_files
