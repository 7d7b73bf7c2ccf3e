// Message files through the real headless host: what --save writes, what --load starts with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/message/editor_message.h"
#include "message/message_file.h"
#include "support/harness.h"
#include "support/held_message.h"
#include "support/test_files.h"

namespace {

using testing_support::quoted;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::TempDir;

// The temporary stream closes at the end of the statement, so the text is flushed before a command
// started next reads it. An existing file is replaced, which lets the sessions below reuse their
// paths.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The arguments go into the command line as they are, so callers pass each path through quoted()
// first.
testing_support::CommandResult quelm(const std::string& args) {
    return run_command(std::string(QUELM_BINARY) + " --headless " + args);
}

// A random editing session: characters, movement, deletion, insertion, fonts and erases.
std::string random_session(std::mt19937& random, int keys) {
    // Home and F10 share an entry with the key that follows them, so the random choice can never
    // part the two.
    static const char* const kKeys[] = {
        "Left",      "Right",     "Up",         "Down",       "Tab",
        "Shift+Tab", "Backspace", "Delete",     "Insert",     "Ctrl+Backspace",
        "F1",        "F2",        "F3",         "F4",         "F5",
        "F6",        "Space",     "Home \"n\"", "Home \"y\"", "F10 Esc"};
    // Each character is put between double quotes in the script, so a double quote in this set
    // would end its own text early.
    const std::string printable =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'()*+,-./"
        ":;<=>?@[]^_{|}~";
    std::string script;
    for (int k = 0; k < keys; ++k) {
        // Two keys in three are characters. The rest come evenly from the 20 entries, and Home "y"
        // is then kept one time in eight, about once in 480 keys. A dropped erase still uses up
        // its turn, so a script can hold fewer entries than keys.
        if (random() % 3 != 0) {
            script += "\"" + std::string(1, printable[random() % printable.size()]) + "\" ";
        } else {
            const std::string key = kKeys[random() % std::size(kKeys)];
            // Erases are rare, so that most sessions end with a full message.
            if (key.starts_with("Home \"y\"") && random() % 8 != 0) continue;
            script += key + " ";
        }
    }
    return script;
}

using testing_support::held_after;

// Each session is checked three ways: the saved file against the message held_after() gives for
// the same script, a load and save with no keys, and a load in mid-session against one run without
// a break.
TEST(MessageSession, RandomSessionsSaveTheFormatAndLoadBackToTheSameScreen) {
    TempDir dir;
    // The seed is fixed and the standard defines this generator's sequence, so a failing session
    // comes back on the next run.
    std::mt19937 random(1515);
    for (int session = 0; session < 12; ++session) {
        const std::string first = random_session(random, 150);
        const std::string then = random_session(random, 60);
        write_file(dir.path("first.keys"), first);
        write_file(dir.path("then.keys"), then);
        // Every entry ends in a space, so the two scripts join without running their keys
        // together.
        write_file(dir.path("both.keys"), first + then);

        auto r = quelm("--keys " + quoted(dir.path("first.keys")) + " --save " +
                       quoted(dir.path("a.quelm")) + " --screenshot " + quoted(dir.path("a.png")));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string saved = read_file(dir.path("a.quelm"));
        // Stops at the first mismatch, since the later runs all start from this file or are
        // compared with what follows from it.
        ASSERT_EQ(saved, message::format_message(held_after(first))) << first;

        // Loaded with no key typed: the same file, the same screen.
        r = quelm("--load " + quoted(dir.path("a.quelm")) + " --save " +
                  quoted(dir.path("b.quelm")) + " --screenshot " + quoted(dir.path("b.png")));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.path("b.quelm")), saved) << first;
        // The images are compared inside EXPECT_TRUE so that a failure prints the script and not
        // the bytes of two PNG files.
        EXPECT_TRUE(read_file(dir.path("b.png")) == read_file(dir.path("a.png"))) << first;

        // Editing goes on after a load exactly as if the session had never stopped.
        r = quelm("--keys " + quoted(dir.path("both.keys")) + " --save " +
                  quoted(dir.path("c.quelm")) + " --screenshot " + quoted(dir.path("c.png")));
        ASSERT_EQ(r.status, 0) << r.err;
        // Run d types only the last 60 turns on top of a.quelm, while run c typed all 210 in one
        // go. Equal files mean that the columns, font and cursor all came through the load.
        r = quelm("--load " + quoted(dir.path("a.quelm")) + " --keys " +
                  quoted(dir.path("then.keys")) + " --save " + quoted(dir.path("d.quelm")) +
                  " --screenshot " + quoted(dir.path("d.png")));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.path("d.quelm")), read_file(dir.path("c.quelm"))) << first << then;
        EXPECT_TRUE(read_file(dir.path("d.png")) == read_file(dir.path("c.png"))) << first << then;
    }
}

TEST(MessageSession, AnyColumnBytesLoadAndShowAsTheirDots) {
    TempDir dir;
    message::Message m;
    // The cast wraps at 256, so marked and unmarked columns are mixed: column 18 gets 0xFF, column
    // 19 gets 0x06 with its top bit clear.
    for (int c = 0; c < kColumns; ++c) m.columns[c] = static_cast<std::uint8_t>(c * 7 + 0x81);
    m.columns[0] = 0x2A;  // column 0 unmarked
    m.font = 4;
    m.cursor = 150;
    write_file(dir.path("m.quelm"), message::format_message(m));
    // Right moves to the next marked column, as it would in a typed message of these columns.
    write_file(dir.path("k.keys"), "Right");
    const auto r = quelm("--load " + quoted(dir.path("m.quelm")) + " --keys " +
                         quoted(dir.path("k.keys")) + " --save " + quoted(dir.path("out.quelm")));
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = message::parse_message(read_file(dir.path("out.quelm")));
    // std::get throws if the variant holds something other than a message, so a parse failure has
    // to end the test here.
    ASSERT_TRUE(std::holds_alternative<message::Message>(out));
    const message::Message after = std::get<message::Message>(out);
    EXPECT_EQ(after.columns, m.columns);
    EXPECT_EQ(after.font, 4);
    // The expected cursor is worked out from the bytes: the first column after 150 with bit 0x80
    // set, or kLastColumn if there is none. Column 151 holds 151 * 7 + 0x81 = 1186, which wraps to
    // 0xA2 and is marked, so the search ends at once.
    int next = 151;
    while (next < kLastColumn && !(m.columns[next] & 0x80)) ++next;
    EXPECT_EQ(after.cursor, next);
}

// F9 and "y" end the program before the script's host saves. The expected message comes from "HI"
// alone, so the exit keys must leave no trace in the file.
TEST(MessageSession, SavesAfterTheProgramsExitToo) {
    TempDir dir;
    write_file(dir.path("k.keys"), "\"HI\" F9 \"y\"");
    const auto r =
        quelm("--keys " + quoted(dir.path("k.keys")) + " --save " + quoted(dir.path("m.quelm")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.path("m.quelm")), message::format_message(held_after("\"HI\"")));
}

TEST(MessageSession, ABadMessageFileIsNamedWhereItBreaksAndNothingRuns) {
    TempDir dir;
    std::string bad = message::format_message(message::blank_message());
    // Swaps the number on the third line for one out of range. "cursor " takes seven characters,
    // so the number starts at column 8, the 3:8 expected below. If the blank message had no
    // "cursor 0", replace() would throw.
    bad.replace(bad.find("cursor 0"), 8, "cursor 300");
    write_file(dir.path("bad.quelm"), bad);
    std::filesystem::create_directory(dir.path("folder.quelm"));
    // Both outputs are asked for along with each bad load, so their absence afterwards shows that
    // the run stopped before writing anything.
    const std::string outputs =
        " --save " + quoted(dir.path("out.quelm")) + " --screenshot " + quoted(dir.path("s.png"));
    struct Case {
        std::string load;
        std::string named;
    } cases[] = {
        {dir.path("bad.quelm"), dir.path("bad.quelm") + ":3:8: expected 'cursor N'"},
        {dir.path("missing.quelm"), "cannot read '" + dir.path("missing.quelm") + "'"},
        {dir.path("folder.quelm"), "'" + dir.path("folder.quelm") + "' is a folder"},
    };
    for (const Case& c : cases) {
        const auto r = quelm("--load " + quoted(c.load) + outputs);
        EXPECT_EQ(r.status, 2) << c.load;
        EXPECT_NE(r.err.find("quelm: " + c.named), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.quelm")));
        EXPECT_FALSE(std::filesystem::exists(dir.path("s.png")));
    }
    // Here the load is fine and the save path is at fault: its folder does not exist, and the
    // error has to name it.
    const auto r = quelm("--save " + quoted(dir.path("no/such/m.quelm")));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no/such"), std::string::npos) << r.err;

#ifdef QUELM_HAVE_DESKTOP
    // The window reads its FILE before it opens: a bad one is named the same way. (A build
    // without the window has none to open and says so.)
    const Case window_cases[] = {
        {dir.path("bad.quelm"), dir.path("bad.quelm") + ":3:8: expected 'cursor N'"},
        {dir.path("no/such/m.quelm"), "no/such"},
        {dir.path("folder.quelm"), "is a folder"},
    };
    for (const Case& c : window_cases) {
        // With both display variables empty there is no display to open. A program that tried the
        // window first would complain about the display, so the last check of the loop wants that
        // word absent from the error.
        const auto window = run_command("DISPLAY= WAYLAND_DISPLAY= " + std::string(QUELM_BINARY) +
                                        " " + quoted(c.load));
        EXPECT_EQ(window.status, 2) << c.load;
        EXPECT_NE(window.err.find(c.named), std::string::npos) << window.err;
        EXPECT_EQ(window.err.find("display"), std::string::npos) << "found before the window";
    }
#endif
}

}  // namespace
