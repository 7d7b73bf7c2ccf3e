// Undo, redo and letters with marks in the real quelm --headless, from a key script.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/test_files.h"

namespace {

using testing_support::quoted;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::TempDir;

struct HeadlessRun {
    testing_support::CommandResult result;
    std::string saved;
    std::string trace;
};

// Each call reuses the same three file names in dir, so a later run overwrites the files of an
// earlier one. The contents are read into the returned struct, which keeps earlier runs
// comparable.
HeadlessRun headless(TempDir& dir, const std::string& script) {
    const std::string keys = dir.path("keys.txt"), save = dir.path("saved.quelm"),
                      trace = dir.path("trace.log");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the command reads it.
    std::ofstream(keys, std::ios::binary) << script;
    HeadlessRun run;
    run.result = run_command(std::string(QUELM_BINARY) + " --headless --keys " + quoted(keys) +
                             " --save " + quoted(save) + " --trace " + quoted(trace));
    run.saved = read_file(save);
    run.trace = read_file(trace);
    return run;
}

int count_of(const std::string& text, const std::string& line) {
    int count = 0;
    // The search is for a substring, so the newline in the argument pins only the end of a trace
    // line, not its start.
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

TEST(HeadlessUndo, ScriptsUndoRedoAndTypeBaseLettersWithAWarning) {
    TempDir dir;
    const HeadlessRun plain = headless(dir, "F2 \"Cafe au lait\"");
    // Stops the test on failure, because plain.saved is the reference for the runs below.
    ASSERT_EQ(plain.result.status, 0) << plain.result.err;
    EXPECT_EQ(plain.result.err, "");

    const HeadlessRun marked = headless(dir, "F2 \"Caf\xC3\xA9 au lait\"");
    ASSERT_EQ(marked.result.status, 0) << marked.result.err;
    EXPECT_EQ(marked.saved, plain.saved);
    EXPECT_NE(marked.result.err.find("keys.txt"), std::string::npos) << marked.result.err;
    EXPECT_NE(marked.result.err.find("line 1: \xC3\xA9 typed as e"), std::string::npos)
        << marked.result.err;

    // Three words, three steps: back to the blank message and one bell past it, then forth.
    const HeadlessRun undone = headless(dir, "F2 \"Cafe au lait\" Ctrl+z Ctrl+z Ctrl+z Ctrl+z");
    ASSERT_EQ(undone.result.status, 0) << undone.result.err;
    // The reference run presses F2 too, so the two saves differ only if the undos left something
    // behind.
    EXPECT_EQ(undone.saved, headless(dir, "F2").saved);
    // The fourth Ctrl+z, which has no step left, is counted here as well.
    EXPECT_EQ(count_of(undone.trace, "key 0x2C 0x1A\n"), 4);  // the editor reads and drops them
    EXPECT_EQ(count_of(undone.trace, "bell\n"), 1);
    const HeadlessRun redone =
        headless(dir, "F2 \"Cafe au lait\" Ctrl+z Ctrl+z Ctrl+z Ctrl+y Ctrl+Shift+z Ctrl+y");
    EXPECT_EQ(redone.saved, plain.saved);
    // Three redos match three undos, so neither end of the history is passed.
    EXPECT_EQ(count_of(redone.trace, "bell\n"), 0);
}

}  // namespace
