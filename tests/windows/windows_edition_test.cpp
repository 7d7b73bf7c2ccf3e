// The Windows edition under Wine, against the Linux build: the headless contract byte for byte,
// the receiver's JSON, messages and errors, message files of any name, a save on a full disk,
// and the packages. The programs come from the Windows.Prepare fixture (scripts/windows), the
// private Wine prefix too.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/window_files.h"
#include "support/process.h"
#include "support/test_files.h"
#include "windows/wine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_test::TestFolder;
using testing_support::read_file;
using windows_test::Ran;
using windows_test::Wine;

class WindowsEditionTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = Wine::missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(folder_.ok());
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    // Runs the Linux program and the Windows one with the same arguments in folders of their
    // own holding the same inputs; expects the same status, output, messages and files.
    void expect_same_run(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& inputs,
                         const std::vector<std::string>& outputs,
                         const std::string& stdin_text = "") {
        std::map<std::string, Ran> ran;
        for (const std::string side : {"linux", "windows"}) {
            const fs::path folder = folder_ / side;
            fs::remove_all(folder);
            fs::create_directories(folder);
            for (const auto& [name, bytes] : inputs)
                std::ofstream(folder / name, std::ios::binary) << bytes;
            ran[side] = side == std::string("linux")
                            ? wine_.run_linux(program, args, folder, stdin_text)
                            : wine_.run(program, args, folder, stdin_text);
        }
        const Ran& l = ran["linux"];
        const Ran& w = ran["windows"];
        EXPECT_EQ(w.status, l.status) << w.err;
        EXPECT_EQ(w.out, l.out);
        EXPECT_EQ(w.err, l.err);
        for (const std::string& name : outputs) {
            const fs::path lp = folder_ / "linux" / name, wp = folder_ / "windows" / name;
            ASSERT_EQ(fs::exists(wp), fs::exists(lp)) << name;
            if (fs::exists(lp)) {
                EXPECT_TRUE(read_file(lp.string()) == read_file(wp.string())) << name;
            }
        }
    }

    TestFolder folder_{"quelm-windows"};
    Wine wine_;
};

// For a table of key scripts, quelm.exe's trace, screenshot, WAV, message file and sign picture,
// its status and its messages are the Linux build's, byte for byte; a script with Windows'
// line ends (CRLF) reads as with Unix ones.
TEST_F(WindowsEditionTest, HeadlessRunsEqualTheLinuxBuild) {
    const std::vector<std::string> scripts = {
        "F3 \"QUELM\" F1 \" editor\" Left Left Insert F8 @2.0 Esc",
        "F2 \"OPEN 9-5\" F8",
        "\"abc\" Home \"Y\" F5 \"MINI\" Ctrl+Backspace Tab Shift+Tab Down Up F10 Esc F9 \"Y\"",
        "Alt+KP6 Alt+KP5 NumLock KP4 0x1E:0x41 F6 \"Caf\xc3\xa9 \xe6\x9d\xb1\" Ctrl+z Ctrl+y",
        "# a comment\r\nF4 \"CRLF\"\r\nDelete Backspace\r\nF8 @1.5 Esc\r\n",
        "F1 \"bad\" Ctrl+Q",
        "F1 \"never ends",
    };
    const std::vector<std::string> outputs = {"trace.txt", "page.png", "sound.wav", "message.quelm",
                                              "sign.png"};
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        expect_same_run(
            "quelm",
            {"--headless", "--keys", "keys.txt", "--trace", "trace.txt", "--screenshot", "page.png",
             "--wav", "sound.wav", "--save", "message.quelm", "--sign-picture", "sign.png"},
            {{"keys.txt", script}}, outputs);
    }
    // From standard input, and a message file loaded.
    expect_same_run("quelm", {"--headless", "--keys", "-", "--wav", "-"}, {}, {}, "F2 \"PIPE\" F8");
    const Ran saved = wine_.run_linux("quelm", {"--headless", "--keys", "-", "--save", "-"},
                                      folder_, "F3 \"LOADED\"");
    ASSERT_EQ(saved.status, 0);
    expect_same_run("quelm",
                    {"--headless", "--load", "in.quelm", "--keys", "-", "--save", "out.quelm",
                     "--screenshot", "page.png"},
                    {{"in.quelm", saved.out}}, {"out.quelm", "page.png"}, "End \"!\"");
}

// quelm-decode.exe gives the Linux build's report, JSON and files for the recordings of the
// receiver's tables: the editor's WAV whole, aborted and resampled, in FLAC, Ogg Vorbis and
// Opus (the libraries built for it read them), from standard input, and files that are no
// recording.
TEST_F(WindowsEditionTest, ReceiverGivesTheLinuxJson) {
    std::map<std::string, std::string> recordings;
    const auto make = [&](const std::string& name, const std::string& keys) {
        const Ran made =
            wine_.run_linux("quelm", {"--headless", "--keys", "-", "--wav", "-"}, folder_, keys);
        ASSERT_EQ(made.status, 0);
        recordings[name] = made.out;
        write(name, made.out);
    };
    make("whole.wav", "F2 \"OPEN 9-5\" F1 \" daily\" F8");
    make("aborted.wav", "F1 \"Hi\" F8 @4.2 Esc");
    const std::vector<std::pair<std::string, std::vector<std::string>>> conversions = {
        {"resampled.wav",
         {"sox", "whole.wav", "-r", "48000", "-b", "16", "-c", "2", "resampled.wav"}},
        {"whole.flac", {"sox", "whole.wav", "whole.flac"}},
        {"whole.ogg", {"sox", "whole.wav", "-r", "44100", "whole.ogg"}},
        {"whole.opus", {"opusenc", "--quiet", "--bitrate", "64", "whole.wav", "whole.opus"}},
    };
    for (const auto& [name, command] : conversions) {
        if (!testing_support::have_program(command.front())) continue;
        ASSERT_EQ(wine_.run_command(command, folder_).status, 0) << name;
        recordings[name] = read_file((folder_ / name).string());
    }
    recordings["text.wav"] = "no recording at all\n";
    recordings["empty.flac"] = "";
    recordings["cut.wav"] = recordings["whole.wav"].substr(0, recordings["whole.wav"].size() / 3);
    for (const auto& [name, bytes] : recordings) {
        SCOPED_TRACE(name);
        expect_same_run(
            "quelm-decode",
            {"--json", "--save", "received.quelm", "--sign-picture", "received.png", name},
            {{name, bytes}}, {"received.quelm", "received.png"});
        expect_same_run("quelm-decode", {name}, {{name, bytes}}, {});
    }
    expect_same_run("quelm-decode", {"--json", "-"}, {}, {}, recordings["whole.wav"]);
}

// --help, --version and errors are the Linux build's, word for word, with the same status.
TEST_F(WindowsEditionTest, HelpAndErrorsAsOnLinux) {
    const std::vector<std::vector<std::string>> quelm = {
        {"--help"},
        {"--version"},
        {"--bogus"},
        {"--headless", "--scale"},
        {"--headless", "--wav", "missing-folder/x.wav"},
        {"--headless", "--keys", "missing.txt"},
        {"--headless", "--wav", "a.wav", "--trace", "a.wav"},
        {"--headless", "--sound-card", "0x230"},
        {"--headless", "--keys", "."},
    };
    for (const auto& args : quelm) {
        SCOPED_TRACE(args.back());
        expect_same_run("quelm", args, {}, {});
    }
    const std::vector<std::vector<std::string>> decode = {
        {"--help"}, {"--version"}, {"--bogus"}, {"missing.wav"}, {"--channel", "x", "a.wav"},
    };
    for (const auto& args : decode) {
        SCOPED_TRACE(args.back());
        expect_same_run("quelm-decode", args, {}, {});
    }
}

// Message files whose names are not ASCII (accents, Greek, CJK) are saved and loaded by their
// Windows paths, under the very names the user gave; their bytes are the Linux build's.
TEST_F(WindowsEditionTest, MessageFilesWithAnyName) {
    const std::string keys = "F2 \"Gruezi\" F1 \" mitenand\"";
    const Ran linux_save =
        wine_.run_linux("quelm", {"--headless", "--keys", "-", "--save", "-"}, folder_, keys);
    ASSERT_EQ(linux_save.status, 0);
    for (const std::string name :
         {"Z\xc3\xbcrich.quelm", "\xe6\x9d\xb1\xe4\xba\xac.quelm",
          "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1 and \xc5\x91.quelm"}) {
        SCOPED_TRACE(name);
        const fs::path sub = folder_ / ("folder " + name.substr(0, 3));
        fs::create_directories(sub);
        const fs::path file = sub / name;
        const Ran saved =
            wine_.run("quelm", {"--headless", "--keys", "-", "--save", Wine::windows_path(file)},
                      folder_, keys);
        ASSERT_EQ(saved.status, 0) << saved.err;
        ASSERT_TRUE(fs::exists(file)) << "not saved under its own name";
        EXPECT_EQ(read_file(file.string()), linux_save.out);
        const Ran loaded = wine_.run(
            "quelm", {"--headless", "--load", Wine::windows_path(file), "--save", "-"}, folder_);
        EXPECT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_EQ(loaded.out, linux_save.out);
        // Replaced in place, atomically: the new message, and nothing left beside it.
        const Ran replaced = wine_.run("quelm",
                                       {"--headless", "--load", Wine::windows_path(file), "--keys",
                                        "-", "--save", Wine::windows_path(file)},
                                       folder_, "End \"!\"");
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        EXPECT_NE(read_file(file.string()), linux_save.out);
        EXPECT_EQ(std::distance(fs::directory_iterator(sub), fs::directory_iterator()), 1);
    }
}

// A run whose outputs do not fit on the disk fails with the reason, status 1, and leaves the
// disk as it was: the old message file whole, no new file, no temporary file (a small tmpfs,
// which takes root to mount).
TEST_F(WindowsEditionTest, SaveOnAFullDiskIsAllOrNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system takes root";
    const fs::path disk = folder_ / "disk";
    fs::create_directories(disk);
    if (mount("quelm-full", disk.c_str(), "tmpfs", 0, "size=96k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        fs::path path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string old_message = "the old message, which must stay whole\n";
    std::ofstream(disk / "message.quelm", std::ios::binary) << old_message;
    // A transfer's WAV (about 160 kB) cannot fit; the message file alone would.
    const Ran ran = wine_.run(
        "quelm",
        {"--headless", "--keys", "-", "--save", Wine::windows_path(disk / "message.quelm"), "--wav",
         Wine::windows_path(disk / "sound.wav")},
        folder_, "F2 \"FULL\" F8");
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_NE(ran.err.find("No space left on device"), std::string::npos) << ran.err;
    EXPECT_EQ(read_file((disk / "message.quelm").string()), old_message);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"message.quelm"});
}

// The packages: the zip holds the programs, the window's DLL and the texts; the installer puts
// them in Program Files with a Start-menu entry and .quelm files opening in the editor with its
// icon; its uninstaller removes them and leaves the user's messages.
TEST_F(WindowsEditionTest, ZipAndInstaller) {
    const fs::path build = Wine::build_folder();
    fs::path zip, setup;
    for (const auto& entry : fs::directory_iterator(build)) {
        const std::string name = entry.path().filename();
        if (name.ends_with("-windows-x64.zip")) zip = entry.path();
        if (name.ends_with("-setup.exe")) setup = entry.path();
    }
    ASSERT_FALSE(zip.empty());
    ASSERT_FALSE(setup.empty());
    const Ran listed = wine_.run_command({"unzip", "-Z1", zip.string()}, folder_);
    ASSERT_EQ(listed.status, 0);
    const std::string stem = zip.stem().string() + "/";
    EXPECT_EQ(listed.out, stem + "LICENSE.txt\n" + stem + "README.txt\n" + stem +
                              "quelm-decode.exe\n" + stem + "quelm-desktop.dll\n" + stem +
                              "quelm.exe\n");
    // The unzipped editor runs from its folder.
    ASSERT_EQ(wine_.run_command({"unzip", "-q", zip.string(), "-d", "unzipped"}, folder_).status,
              0);
    const Ran version =
        wine_.run_path(folder_ / "unzipped" / stem / "quelm.exe", {"--version"}, folder_);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quelm ", 0), 0u) << version.out;

    const Ran installed = wine_.run_path(setup, {"/S"}, folder_);
    ASSERT_EQ(installed.status, 0) << installed.err;
    const fs::path program_files = wine_.drive_c() / "Program Files" / "QUELM";
    for (const char* file : {"quelm.exe", "quelm-decode.exe", "quelm-desktop.dll", "README.txt",
                             "LICENSE.txt", "uninstall.exe"})
        EXPECT_TRUE(fs::exists(program_files / file)) << file;
    const Ran decode = wine_.run_path(program_files / "quelm-decode.exe", {"--version"}, folder_);
    EXPECT_EQ(decode.status, 0);
    const std::string classes = "HKLM\\Software\\Classes\\";
    EXPECT_NE(wine_.query(classes + ".quelm").find("QUELM.Message"), std::string::npos);
    EXPECT_NE(wine_.query(classes + "QUELM.Message\\shell\\open\\command")
                  .find("Program Files\\QUELM\\quelm.exe\" \"%1\""),
              std::string::npos);
    EXPECT_NE(wine_.query(classes + "QUELM.Message\\DefaultIcon").find("quelm.exe,0"),
              std::string::npos);
    bool shortcut = false;
    for (const auto& entry : fs::recursive_directory_iterator(wine_.drive_c() / "ProgramData"))
        shortcut = shortcut || entry.path().filename() == "QUELM editor.lnk";
    EXPECT_TRUE(shortcut) << "no Start-menu entry";

    // A message the user keeps beside the programs stays through the uninstall, with its folder.
    std::ofstream(program_files / "mine.quelm") << "a message of the user's\n";
    const Ran removed = wine_.run_path(program_files / "uninstall.exe", {"/S"}, folder_);
    EXPECT_EQ(removed.status, 0) << removed.err;
    // The uninstaller copies itself away and runs from there: wait for it to be done.
    EXPECT_TRUE(
        testing_support::eventually([&] { return !fs::exists(program_files / "quelm.exe"); }, 20s));
    wine_.wait_for_server();
    EXPECT_TRUE(fs::exists(program_files / "mine.quelm"));
    EXPECT_FALSE(fs::exists(program_files / "quelm-desktop.dll"));
    EXPECT_EQ(wine_.query(classes + "QUELM.Message").find("QUELM"), std::string::npos);
}

}  // namespace
