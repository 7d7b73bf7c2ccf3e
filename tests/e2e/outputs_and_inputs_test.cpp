// The files quelm reads and writes, end to end through the real program: FIFOs, links, standard
// output, conflicts between files, bounds on inputs, write errors, signals and permission bits.
// Devices are not touched except /dev/full, to see a write fail.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/process.h"
#include "support/test_files.h"

namespace {

using testing_support::read_file;

using testing_support::quoted;
using testing_support::run_command;
using testing_support::TempDir;

namespace fs = std::filesystem;

const std::string kQuelm = quoted(QUELM_BINARY);
constexpr std::size_t kMaxScript = std::size_t{16} << 20;

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names of the temporary files left in `dir`.
std::vector<std::string> leftovers(const TempDir& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path("")))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

unsigned mode_of(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

long wav_frames(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return -1;
    sf_close(file);
    return static_cast<long>(info.frames);
}

const std::string kExitTraceTail = "mode 0x03\nexit 0\n";

TEST(Outputs, StandardOutputFifosAndLinksAreWrittenWhereTheyLead) {
    TempDir dir;
    write_file(dir.path("exit.keys"), "F9 \"y\"");
    const std::string keys = " --headless --keys " + quoted(dir.path("exit.keys"));

    // "-" is standard output.
    const auto to_stdout = run_command(kQuelm + keys + " --trace -");
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_TRUE(to_stdout.out.ends_with(kExitTraceTail)) << to_stdout.out;

    // A FIFO is written in place, and so is a link to one (as /dev/stdout is): both stay.
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", dir.path("stdout-like"));
    ASSERT_EQ(mkfifo(dir.path("wav-fifo").c_str(), 0600), 0);
    const auto streamed = run_command(
        "{ cat " + quoted(dir.path("fifo")) + " > " + quoted(dir.path("from-fifo")) + " & cat " +
        quoted(dir.path("wav-fifo")) + " > " + quoted(dir.path("from-fifo.wav")) + " & " + kQuelm +
        " --headless --keys - --trace " + quoted(dir.path("stdout-like")) + " --wav " +
        quoted(dir.path("wav-fifo")) +
        " <<'EOF'\nF8 F9 \"y\"\nEOF\nstatus=$?; wait; exit $status; }");
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_TRUE(read_file(dir.path("from-fifo")).ends_with(kExitTraceTail));
    EXPECT_EQ(wav_frames(dir.path("from-fifo.wav")), 158004) << "a WAV through a FIFO";
    EXPECT_TRUE(fs::is_fifo(dir.path("fifo")));
    EXPECT_TRUE(fs::is_symlink(dir.path("stdout-like")));

    // A link's target is replaced and the link stays, also when the target is not there yet.
    write_file(dir.path("real.log"), "old");
    fs::create_symlink("real.log", dir.path("link.log"));
    fs::create_symlink("sub/new.log", dir.path("dangling.log"));
    fs::create_directory(dir.path("sub"));
    const auto linked = run_command(kQuelm + keys + " --trace " + quoted(dir.path("link.log")) +
                                    " --screenshot " + quoted(dir.path("dangling.log")));
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(dir.path("link.log")));
    EXPECT_TRUE(read_file(dir.path("real.log")).ends_with(kExitTraceTail));
    EXPECT_TRUE(fs::is_symlink(dir.path("dangling.log")));
    EXPECT_EQ(read_file(dir.path("sub/new.log")).substr(1, 3), "PNG");
    EXPECT_TRUE(leftovers(dir).empty());
}

// Two outputs on one file, an output on the input (also through a link), a folder as the script:
// found before anything runs, exit 2, every file as it was.
TEST(Outputs, ConflictsAreFoundBeforeAnythingRuns) {
    TempDir dir;
    write_file(dir.path("a.keys"), "F8");
    fs::create_symlink("a.keys", dir.path("link.keys"));
    fs::create_directory(dir.path("folder"));
    const std::string keys = " --keys " + quoted(dir.path("a.keys"));
    const struct {
        std::string args;
        std::vector<std::string> named;
    } cases[] = {
        {keys + " --wav " + quoted(dir.path("x")) + " --trace " + quoted(dir.path("x")),
         {"--wav", "--trace", "'" + dir.path("x") + "'", "one file"}},
        {keys + " --wav " + quoted(dir.path("folder/../x")) + " --trace " + quoted(dir.path("x")),
         {"--wav", "--trace", "one file"}},
        {keys + " --trace - --screenshot -", {"--trace", "--screenshot", "standard output"}},
        {keys + " --trace " + quoted(dir.path("a.keys")),
         {"--trace", "--keys", "a.keys", "would overwrite the input"}},
        {keys + " --wav " + quoted(dir.path("link.keys")), {"--wav", "link.keys", "--keys"}},
        {" --keys " + quoted(dir.path("folder")), {"--keys", "folder", "is a folder"}},
        {keys + " --keys " + quoted(dir.path("a.keys")), {"--keys", "given twice"}},
        {" --wav a.wav --wav=b.wav", {"--wav", "given twice"}},
        {" --headless", {"--headless", "given twice"}},
    };
    for (const auto& c : cases) {
        const auto r = run_command(kQuelm + " --headless" + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        for (const std::string& word : c.named)
            EXPECT_NE(r.err.find(word), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(read_file(dir.path("a.keys")), "F8");
    EXPECT_FALSE(fs::exists(dir.path("x")));

    // A message file may be edited in place (--save over what --load read whole), but no other
    // output may overwrite it; the receiver may not save over its recording.
    const std::string message = quoted(dir.path("m.quelm"));
    ASSERT_EQ(run_command(kQuelm + " --headless --save " + message).status, 0);
    const auto edited = run_command("echo '\"AB\"' | " + kQuelm + " --headless --keys - --load " +
                                    message + " --save " + message);
    EXPECT_EQ(edited.status, 0) << edited.err;
    const std::string saved = read_file(dir.path("m.quelm"));
    const auto traced =
        run_command(kQuelm + " --headless --load " + message + " --trace " + message);
    EXPECT_EQ(traced.status, 2);
    EXPECT_NE(
        traced.err.find("--trace '" + dir.path("m.quelm") + "' would overwrite the input --load"),
        std::string::npos)
        << traced.err;
    EXPECT_EQ(read_file(dir.path("m.quelm")), saved);
    const auto decoded =
        run_command(quoted(QUELM_DECODE_BINARY) + " " + message + " --save " + message);
    EXPECT_EQ(decoded.status, 2);
    EXPECT_NE(decoded.err.find("would overwrite the input recording"), std::string::npos)
        << decoded.err;
    EXPECT_EQ(read_file(dir.path("m.quelm")), saved);
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST(Inputs, KeyScriptsAreBoundedAndReadFromStreams) {
    TempDir dir;
    // Exactly 16 MiB is read; one byte more, or an endless stream, is refused.
    const std::string spaces(kMaxScript - 6, ' ');
    write_file(dir.path("max.keys"), spaces + "F9 \"y\"");
    const auto at_bound =
        run_command(kQuelm + " --headless --keys " + quoted(dir.path("max.keys")) + " --trace -");
    EXPECT_EQ(at_bound.status, 0) << at_bound.err;
    EXPECT_TRUE(at_bound.out.ends_with(kExitTraceTail));
    write_file(dir.path("over.keys"), spaces + "F9 \"y\" ");
    const auto over = run_command(kQuelm + " --headless --keys " + quoted(dir.path("over.keys")));
    EXPECT_EQ(over.status, 2);
    EXPECT_NE(over.err.find("'" + dir.path("over.keys") + "' is larger than 16 MiB"),
              std::string::npos)
        << over.err;
    const auto endless = run_command("yes Left | " + kQuelm + " --headless --keys -");
    EXPECT_EQ(endless.status, 2);
    EXPECT_NE(endless.err.find("standard input is larger than 16 MiB"), std::string::npos)
        << endless.err;

    // A FIFO is a script like any other.
    ASSERT_EQ(mkfifo(dir.path("keys-fifo").c_str(), 0600), 0);
    const auto fifo =
        run_command("{ printf 'F9 \"y\"' > " + quoted(dir.path("keys-fifo")) + " & " + kQuelm +
                    " --headless --trace - --keys " + quoted(dir.path("keys-fifo")) + "; }");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_TRUE(fifo.out.ends_with(kExitTraceTail));

    // Line numbers hold up to the last line of the largest script.
    write_file(dir.path("lines.keys"), std::string(kMaxScript - 3, '\n') + "F13");
    const auto lines = run_command(kQuelm + " --headless --keys " + quoted(dir.path("lines.keys")));
    EXPECT_EQ(lines.status, 2);
    EXPECT_NE(lines.err.find("line " + std::to_string(kMaxScript - 2) + ": unknown key 'F13'"),
              std::string::npos)
        << lines.err;
}

TEST(Inputs, BadTokensAreQuotedShortAndEscapedAndAByteOrderMarkIsSkipped) {
    TempDir dir;
    write_file(dir.path("bom.keys"),
               "\xEF\xBB\xBF"
               "F9 \"y\"\n");
    const auto bom =
        run_command(kQuelm + " --headless --trace - --keys " + quoted(dir.path("bom.keys")));
    EXPECT_EQ(bom.status, 0) << bom.err;
    EXPECT_TRUE(bom.out.ends_with(kExitTraceTail));

    write_file(dir.path("junk.keys"),
               "Left\n\x01\xFF\x1B]0;title\x07" + std::string(10'000'000, 'x') + "\n");
    const auto junk = run_command(kQuelm + " --headless --keys " + quoted(dir.path("junk.keys")));
    EXPECT_EQ(junk.status, 2);
    EXPECT_LT(junk.err.size(), 300u) << "the message holds the token cut short";
    EXPECT_NE(junk.err.find("line 2: unknown key '\\x01\\xFF\\x1B]0;title\\x07xxx"),
              std::string::npos)
        << junk.err;
    for (const char c : junk.err) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);

    // Option values are outside text too.
    const auto option = run_command(kQuelm + " --headless --sound-card \"$(printf '\\033[2J')" +
                                    std::string(100, 'y') + "\"");
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.err.find("not '\\x1B[2J" + std::string(36, 'y') + "...'"), std::string::npos)
        << option.err;

    write_file(dir.path("nul.keys"), std::string("a\nb\0c", 5));
    const auto nul = run_command(kQuelm + " --headless --keys " + quoted(dir.path("nul.keys")));
    EXPECT_EQ(nul.status, 2);
    EXPECT_NE(nul.err.find("line 2: a NUL byte: this is not text"), std::string::npos) << nul.err;
}

// A message file and a picture must be regular files: a FIFO as the window's FILE, as --load or
// as --insert is refused at once, as a folder or a device is, rather than waited on or read. The
// window's FILE is read before any window opens, so no display is needed to see it.
TEST(Inputs, AMessageFileThatIsNoRegularFileIsRefusedAtOnce) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.path("m.quelm").c_str(), 0600), 0);
    fs::create_directory(dir.path("folder.quelm"));
    const std::string fifo = quoted(dir.path("m.quelm")), folder = quoted(dir.path("folder.quelm"));
    const struct {
        std::string arguments;
        std::string said;
    } cases[] = {
        {"--headless --load " + fifo,
         "'" + dir.path("m.quelm") + "' is a FIFO, not a regular file"},
        {"--headless --insert " + fifo,
         "--insert: '" + dir.path("m.quelm") + "' is a FIFO, not a regular file"},
        {"--headless --insert /dev/zero", "--insert: '/dev/zero' is a device, not a regular file"},
        {"--headless --insert " + folder,
         "--insert: '" + dir.path("folder.quelm") + "' is a folder"},
#ifdef QUELM_HAVE_DESKTOP  // a build without the window refuses any FILE as that
        {fifo, "'" + dir.path("m.quelm") + "' is a FIFO, not a regular file"},
        {folder, "'" + dir.path("folder.quelm") + "' is a folder"},
#endif
    };
    for (const auto& c : cases) {
        const auto r = run_command("timeout 10 " + kQuelm + " " + c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_EQ(r.err, "quelm: " + c.said + "\n") << c.arguments;
    }
}

// Names reach the terminal escaped, so that a name cannot clear the screen or forge a line of
// its own, and each message carries the program's name once.
TEST(Inputs, NamesInMessagesAreEscaped) {
    TempDir dir;
    const std::string escape = dir.path("n\033[2J.quelm"), newline = dir.path("a\nquelm: ok.quelm");
    for (const std::string& path : {escape, newline}) write_file(path, "bad\n");
    const std::string shown_escape = dir.path("n\\x1B[2J.quelm");
    const std::string shown_newline = dir.path("a\\x0Aquelm: ok.quelm");
    const struct {
        std::string command;
        std::string said;
    } cases[] = {
        {kQuelm + " --headless --load " + quoted(escape),
         "quelm: " + shown_escape + ":1:1: expected 'QUELM MESSAGE 1', found 'b'\n"},
        {kQuelm + " --headless --load " + quoted(newline),
         "quelm: " + shown_newline + ":1:1: expected 'QUELM MESSAGE 1', found 'b'\n"},
        {quoted(QUELM_DECODE_BINARY) + " " + quoted(escape),
         "quelm-decode: " + shown_escape +
             ": not a recording: it is in none of the audio formats this reads (WAV, FLAC, AIFF, "
             "AU, Ogg, MP3, ...)\n"},
#ifdef QUELM_HAVE_DESKTOP
        {kQuelm + " " + quoted(dir.path("no/such.quelm")),
         "quelm: cannot write '" + dir.path("no/such.quelm") + "': there is no folder '" +
             dir.path("no") + "'\n"},
#endif
    };
    for (const auto& c : cases) {
        const auto r = run_command(c.command);
        EXPECT_EQ(r.status, 2) << c.command;
        EXPECT_EQ(r.err, c.said);
    }
}

// Paths that cannot be written are found before the run; writes that fail at the end give their
// reason and exit status 1; nothing is left beside the targets.
TEST(Outputs, WriteProblemsAreNamedWithTheirReason) {
    TempDir dir;
    const std::string trace = " --trace " + quoted(dir.path("t.log"));
    const std::string long_name = dir.path(std::string(300, 'n') + ".png");
    const auto too_long = run_command("echo F8 | " + kQuelm + " --headless --keys - --screenshot " +
                                      quoted(long_name) + trace);
    EXPECT_EQ(too_long.status, 2);
    EXPECT_NE(too_long.err.find("--screenshot: cannot write"), std::string::npos) << too_long.err;
    EXPECT_NE(too_long.err.find("File name too long"), std::string::npos) << too_long.err;
    EXPECT_FALSE(fs::exists(dir.path("t.log")));

    for (const std::string option : {"--trace", "--wav", "--screenshot"}) {
        const auto full = run_command(kQuelm + " --headless " + option + " /dev/full");
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_NE(full.err.find(option + ": cannot write '/dev/full': No space left on device"),
                  std::string::npos)
            << full.err;
    }
    for (const std::string option : {"--help", "--version"}) {
        const auto full = run_command("{ " + kQuelm + " " + option + " > /dev/full; }");
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_NE(full.err.find("cannot write standard output: No space left on device"),
                  std::string::npos)
            << full.err;
    }
    const auto closed = run_command("{ " + kQuelm + " --headless --trace - >&-; }");
    EXPECT_EQ(closed.status, 2);
    EXPECT_NE(closed.err.find("--trace: standard output is not open"), std::string::npos)
        << closed.err;
    EXPECT_TRUE(leftovers(dir).empty());
}

// On a full disk every output that cannot be written is named with its reason, not only the
// first, and none is put in place: an old message file stays whole, no new file and no temporary
// file is left. A small tmpfs, which takes root to mount.
TEST(Outputs, OnAFullDiskEveryFailedOutputIsNamed) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system takes root";
    TempDir dir;
    const std::string disk = dir.path("disk");
    fs::create_directories(disk);
    if (mount("quelm-full", disk.c_str(), "tmpfs", 0, "size=96k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string old_message = "the old message, which must stay whole\n";
    write_file(disk + "/message.quelm", old_message);
    const auto run_outputs = [&](bool wav) {
        return run_command(
            "echo 'F2 \"FULL\" F8' | " + kQuelm + " --headless --keys -" + " --screenshot " +
            quoted(disk + "/page.png") + (wav ? " --wav " + quoted(disk + "/sound.wav") : "") +
            " --trace " + quoted(disk + "/run.log") + " --save " + quoted(disk + "/message.quelm") +
            " --sign-picture " + quoted(disk + "/sign.png"));
    };
    const auto left_on_disk = [&] {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(disk))
            left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        return left;
    };
    const auto no_space = [&](const std::string& option, const std::string& name) {
        return "quelm: " + option + ": cannot write '" + disk + "/" + name +
               "': No space left on device\n";
    };
    const std::string others_failed = no_space("--trace", "run.log") +
                                      no_space("--save", "message.quelm") +
                                      no_space("--sign-picture", "sign.png");

    // The transfer's WAV (about 160 kB), recorded as it plays, fills the disk: it and every
    // output after it are named.
    const auto filled_by_wav = run_outputs(true);
    EXPECT_EQ(filled_by_wav.status, 1);
    EXPECT_EQ(filled_by_wav.err, no_space("--screenshot", "page.png") +
                                     no_space("--wav", "sound.wav") + others_failed);
    EXPECT_EQ(read_file(disk + "/message.quelm"), old_message);
    EXPECT_EQ(left_on_disk(), std::vector<std::string>{"message.quelm"});

    // Full to the last byte before the run: the recording cannot start, and the run stops there.
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) filler.flush();
    }
    const auto full_at_start = run_outputs(true);
    EXPECT_EQ(full_at_start.status, 1);
    EXPECT_EQ(full_at_start.err, no_space("--wav", "sound.wav"));
    // Without a recording the run goes to its end, and each of the other four is named.
    const auto full_at_end = run_outputs(false);
    EXPECT_EQ(full_at_end.status, 1);
    EXPECT_EQ(full_at_end.err, no_space("--screenshot", "page.png") + others_failed);
    EXPECT_EQ(read_file(disk + "/message.quelm"), old_message);
    EXPECT_EQ(left_on_disk(), (std::vector<std::string>{"filler", "message.quelm"}));
}

TEST(Outputs, ReplacedFilesKeepTheirPermissionBitsAndNewOnesFollowTheUmask) {
    TempDir dir;
    write_file(dir.path("private.log"), "old");
    fs::permissions(dir.path("private.log"), fs::perms(0600));
    write_file(dir.path("shared.png"), "old");
    fs::permissions(dir.path("shared.png"), fs::perms(0664));
    const auto r = run_command("{ umask 027; " + kQuelm + " --headless --trace " +
                               quoted(dir.path("private.log")) + " --screenshot " +
                               quoted(dir.path("shared.png")) + " --wav " +
                               quoted(dir.path("new.wav")) + "; }");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir.path("private.log")), "old");
    EXPECT_EQ(mode_of(dir.path("private.log")), 0600u);
    EXPECT_EQ(mode_of(dir.path("shared.png")), 0664u);
    EXPECT_EQ(mode_of(dir.path("new.wav")), 0640u);
}

// Starts quelm with the end signals at their defaults (a shell's background job would ignore
// SIGINT), waits until its temporary file is there, sends `signal` and returns how it ended.
int signalled_run(const TempDir& dir, const std::vector<std::string>& args, int signal) {
    std::vector<char*> argv{const_cast<char*>(QUELM_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (posix_spawn(&pid, QUELM_BINARY, nullptr, &attributes, argv.data(), environ) != 0) return -1;
    posix_spawnattr_destroy(&attributes);
    for (int i = 0; i < 2000 && leftovers(dir).empty(); ++i) usleep(10'000);
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A run ended by SIGTERM, SIGINT or SIGHUP leaves no temporary file and the target as it was;
// after a kill -9 the next run for the same target removes what the killed one left, but not
// what a run still going has.
TEST(Outputs, SignalsAndKilledRunsLeaveNoTemporaryFiles) {
    TempDir dir;
    // Two million keys: a run of some seconds, time to signal it.
    write_file(dir.path("long.keys"), "\"" + std::string(2'000'000, 'x') + "\"");
    write_file(dir.path("o.wav"), "old");
    const std::vector<std::string> args = {"--headless", "--keys", dir.path("long.keys"), "--wav",
                                           dir.path("o.wav")};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        const int status = signalled_run(dir, args, signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
        EXPECT_EQ(read_file(dir.path("o.wav")), "old") << signal;
        if (signal != SIGKILL) {
            EXPECT_TRUE(leftovers(dir).empty()) << signal;
        }
    }
    ASSERT_EQ(leftovers(dir).size(), 1u) << "the kill -9 leaves one";
    // Files named as ours are not ours for that: neither one of a process still running nor
    // one whose process id no process can have.
    const std::string live = "o.wav.tmp-" + std::to_string(getpid()) + "-abcdef";
    const std::string users = "o.wav.tmp-99999999-abcdef";
    write_file(dir.path(live), "a run still going");
    write_file(dir.path(users), "the user's own");
    // The next start removes what the killed run left, whatever that run writes.
    const auto next = run_command(kQuelm + " --headless --trace " + quoted(dir.path("t.log")));
    EXPECT_EQ(next.status, 0) << next.err;
    std::vector<std::string> left = leftovers(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{live, users}));
    EXPECT_EQ(read_file(dir.path(users)), "the user's own");
    EXPECT_EQ(read_file(dir.path("o.wav")), "old");
}

// The outputs of a run are replaced together: when a later one fails, the earlier ones are not
// replaced either, and nothing is left beside them.
TEST(Outputs, WhenOneOutputFailsNoneIsReplaced) {
    TempDir dir;
    for (const char* name : {"s.png", "w.wav", "m.quelm"}) write_file(dir.path(name), "old");
    const std::string outputs = " --screenshot " + quoted(dir.path("s.png")) + " --wav " +
                                quoted(dir.path("w.wav")) + " --save " +
                                quoted(dir.path("m.quelm"));
    const auto failed = run_command("echo '\"a\" F8' | " + kQuelm +
                                    " --headless --keys - --trace /dev/full" + outputs);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("--trace: cannot write '/dev/full'"), std::string::npos)
        << failed.err;
    for (const char* name : {"s.png", "w.wav", "m.quelm"})
        EXPECT_EQ(read_file(dir.path(name)), "old") << name;
    EXPECT_TRUE(leftovers(dir).empty());

    const auto whole =
        run_command("echo '\"a\" F8' | " + kQuelm + " --headless --keys -" + outputs);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_GT(wav_frames(dir.path("w.wav")), 100'000);
    EXPECT_EQ(read_file(dir.path("m.quelm")).rfind("QUELM MESSAGE 1\n", 0), 0u);
    EXPECT_TRUE(leftovers(dir).empty());
}

// The reason a path cannot be written is the true one: a folder that is there but cannot be
// searched, or a file where a folder should be, is not "no folder".
TEST(Outputs, APathThatCannotBeReachedSaysWhy) {
    if (geteuid() != 0 || !testing_support::have_program("setpriv"))
        GTEST_SKIP() << "needs root and setpriv, to run as another user";
    TempDir dir;
    fs::permissions(dir.path(""), fs::perms(0711));
    fs::create_directories(dir.path("closed/inner"));
    fs::permissions(dir.path("closed"), fs::perms(0700));
    write_file(dir.path("plain"), "");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.path("closed/inner/s.png"), "Permission denied"},
        {dir.path("plain/s.png"), "Not a directory"},
    };
    for (const auto& c : cases) {
        const auto r = run_command("setpriv --reuid=65534 --regid=65534 --clear-groups " + kQuelm +
                                   " --headless --screenshot " + quoted(c.path));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "quelm: --screenshot: cannot write '" + c.path + "': " + c.reason + "\n");
    }
}

struct stat stat_of(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info;
}

// A save in place keeps the file's hard links (written through them) and, run by root, its
// owner; a user who may replace a file but not write it is told that it now belongs to them.
TEST(Outputs, AnInPlaceSaveKeepsHardLinksAndTheOwner) {
    TempDir dir;
    const std::string message = dir.path("m.quelm"), link = dir.path("link.quelm");
    auto r =
        run_command("echo '\"a\"' | " + kQuelm + " --headless --keys - --save " + quoted(message));
    ASSERT_EQ(r.status, 0) << r.err;
    fs::create_hard_link(message, link);
    const ino_t inode = stat_of(message).st_ino;
    const std::string before = read_file(message);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(message.c_str(), 65534, 65534), 0);
    }
    r = run_command("echo '\"b\"' | " + kQuelm + " --headless --keys - --load " + quoted(message) +
                    " --save " + quoted(message));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(stat_of(message).st_ino, inode);
    EXPECT_EQ(read_file(link), read_file(message));
    EXPECT_NE(read_file(message), before);
    if (root) {
        EXPECT_EQ(stat_of(message).st_uid, 65534u);
        EXPECT_EQ(stat_of(message).st_gid, 65534u);
    }
    EXPECT_TRUE(leftovers(dir).empty());

    if (!root || !testing_support::have_program("setpriv"))
        GTEST_SKIP() << "the case of another user's file needs root and setpriv";
    // A folder anyone may write in, with root's files in it, saved over by nobody.
    fs::permissions(dir.path(""), fs::perms(0777));
    const struct {
        const char* name;
        unsigned mode;
        uid_t owner_after;
        const char* told;
    } cases[] = {
        {"writable.quelm", 0666, 0, ""},  // written through: still root's
        {"readonly.quelm", 0644, 65534, "now belongs to you"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path(c.name);
        fs::copy_file(message, path);
        fs::permissions(path, fs::perms(c.mode));
        r = run_command("echo '\"c\"' | setpriv --reuid=65534 --regid=65534 --clear-groups " +
                        kQuelm + " --headless --keys - --load " + quoted(path) + " --save " +
                        quoted(path));
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(stat_of(path).st_uid, c.owner_after) << c.name;
        EXPECT_EQ(stat_of(path).st_mode & 07777, c.mode) << c.name;
        if (*c.told)
            EXPECT_NE(r.err.find(c.told), std::string::npos) << c.name << ": " << r.err;
        else
            EXPECT_EQ(r.err, "") << c.name;
    }
}

}  // namespace
