// What the Windows tests need of Wine: the programs of the Windows build run in the private
// prefix the Windows.Prepare fixture made, their standard streams kept apart, beside the Linux
// build's programs run the same way.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace windows_test {

// How a program ended, and what it wrote.
struct Ran {
    int status = -1;  // the exit status, or -1 when it did not end within two minutes
    std::string out, err;
};

class Wine {
  public:
    // The headless tests share one prefix. Wine's desktop process takes the X display of the
    // first program of a prefix that starts it, so the window tests have a prefix of their own,
    // which they use one at a time, each after ending what the one before left.
    enum class Prefix { kHeadless, kWindows };
    explicit Wine(Prefix prefix = Prefix::kHeadless);

    // Why the Windows tests cannot run here, or empty.
    static std::string missing();
    static std::filesystem::path build_folder();
    // `path` as a Windows program names it, on Wine's drive Z: (the root).
    static std::string windows_path(const std::filesystem::path& path);

    // The environment of Wine's programs: the private prefix, Wine's own messages off, no
    // display unless `extra` gives one.
    std::map<std::string, std::string> environment(
        const std::map<std::string, std::string>& extra = {}) const;
    std::filesystem::path drive_c() const;

    // quelm.exe or quelm-decode.exe (`program` without .exe) of the Windows build.
    Ran run(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& folder, const std::string& input = "") const;
    // Any Windows program under Wine.
    Ran run_path(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::filesystem::path& folder, const std::string& input = "",
                 const std::map<std::string, std::string>& extra = {}) const;
    // The Linux build's quelm or quelm-decode.
    Ran run_linux(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& folder, const std::string& input = "") const;
    // A command of the build machine.
    Ran run_command(const std::vector<std::string>& args, const std::filesystem::path& folder,
                    const std::string& input = "",
                    const std::map<std::string, std::string>& env = {}) const;
    // What `reg query KEY` prints, or "" when there is no such key.
    std::string query(const std::string& key) const;
    // Waits until every program of the prefix has ended.
    void wait_for_server() const;
    // Ends every program of the prefix now.
    void end_programs() const;

  private:
    std::filesystem::path prefix_;
};

}  // namespace windows_test
