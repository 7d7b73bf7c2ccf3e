// The window's message keeper on real files: a recovery copy per editor, held by a lock the
// kernel drops when the editor's process ends, recovered newest first by an editor after it,
// and saves that never overwrite a file the editor did not open.
#include "host/message/message_keeper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "message/message_file.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using host::MessageKeeper;
using testing_support::read_file;
using testing_support::TempDir;

message::Message message_of(std::uint8_t column_byte) {
    message::Message m = message::blank_message();
    m.columns[0] = column_byte;
    return m;
}

// Lets a keeper see `m` and write its copy at once, as half a second later in the window.
void keep(MessageKeeper& keeper, const message::Message& m) {
    const auto now = MessageKeeper::Clock::now();
    keeper.watch(m, now);
    keeper.watch(m, now + std::chrono::seconds(1));
}

std::vector<fs::path> copies(const std::string& folder) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".quelm") found.push_back(entry.path());
    return found;
}

// The message a new editor with no file starts with, and what it says about it.
struct Start {
    std::optional<message::Message> message;
    std::string note;
};
Start start(MessageKeeper& keeper) {
    const io::Result<MessageKeeper::Start> started = keeper.start();
    EXPECT_TRUE(started) << started.error();
    return started ? Start{started->message, started->note} : Start{};
}

void set_age(const fs::path& path, int seconds_ago) {
    const timespec when[2] = {{time(nullptr) - seconds_ago, 0}, {time(nullptr) - seconds_ago, 0}};
    utimensat(AT_FDCWD, path.c_str(), when, 0);
}

// An editor in a process of its own that has kept `m` in its copy; kill_editor() ends it with
// SIGKILL, as kill -9 would: no destructor, no clean-up, only what the kernel does.
pid_t running_editor(const std::string& folder, const message::Message& m) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        auto* keeper = new MessageKeeper(std::nullopt, folder);
        keeper->start();
        keep(*keeper, m);
        (void)!write(ready[1], "k", 1);
        for (;;) pause();
    }
    char byte = 0;
    const pid_t started = child > 0 && read(ready[0], &byte, 1) == 1 ? child : -1;
    close(ready[0]);
    close(ready[1]);
    return started;
}

void kill_editor(pid_t editor) {
    kill(editor, SIGKILL);
    waitpid(editor, nullptr, 0);
}

TEST(MessageKeeper, EachEditorKeepsItsOwnCopyAndErasingTouchesNoOther) {
    TempDir dir;
    const std::string folder = dir.path("recovery");
    MessageKeeper a(std::nullopt, folder), b(std::nullopt, folder);
    EXPECT_FALSE(start(a).message);
    EXPECT_FALSE(start(b).message) << "b does not load a's copy";
    keep(a, message_of(0x81));
    keep(b, message_of(0x82));
    ASSERT_EQ(copies(folder).size(), 2u);
    EXPECT_NE(a.copy_path(), b.copy_path());
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
        << "the copies are the user's alone";
    keep(a, message::blank_message());  // a erases its message
    ASSERT_EQ(copies(folder).size(), 1u);
    EXPECT_EQ(copies(folder).front(), fs::path(b.copy_path()));
    EXPECT_EQ(read_file(b.copy_path()), message::format_message(message_of(0x82)));
}

// Copies held by running editors are left alone; of the others, the newest is recovered and
// named, and the next editor gets the next one.
TEST(MessageKeeper, ANewEditorRecoversTheNewestCopyNoRunningEditorHolds) {
    TempDir dir;
    const std::string folder = dir.path("recovery");
    // Two editors at once, each with its copy, then both killed.
    const pid_t first = running_editor(folder, message_of(0x81));
    const pid_t second = running_editor(folder, message_of(0x82));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_EQ(copies(folder).size(), 2u);
    // A third editor starts while they run: it recovers neither of theirs.
    auto running = std::make_unique<MessageKeeper>(std::nullopt, folder);
    EXPECT_FALSE(start(*running).message);
    keep(*running, message_of(0x83));
    kill_editor(first);
    kill_editor(second);
    ASSERT_EQ(copies(folder).size(), 3u);
    // The first killed editor's copy is made the newest of the two it left.
    for (const fs::path& copy : copies(folder)) {
        const std::string text = read_file(copy);
        set_age(copy, text == message::format_message(message_of(0x81)) ? 10 : 20);
    }

    const struct {
        std::optional<std::uint8_t> recovered;
    } expected[] = {{0x81}, {0x82}, {std::nullopt}};
    std::vector<std::unique_ptr<MessageKeeper>> editors;
    for (const auto& e : expected) {
        editors.push_back(std::make_unique<MessageKeeper>(std::nullopt, folder));
        const Start got = start(*editors.back());
        ASSERT_EQ(got.message.has_value(), e.recovered.has_value());
        if (!e.recovered) break;
        EXPECT_EQ(got.message->columns[0], *e.recovered);
        EXPECT_TRUE(editors.back()->recovered());
        EXPECT_NE(got.note.find("recovered the unsaved message kept at"), std::string::npos);
        EXPECT_NE(got.note.find(editors.back()->copy_path()), std::string::npos) << got.note;
    }
    // The running editor's copy went to no one; once it ends, the next editor gets it.
    running.reset();
    MessageKeeper last(std::nullopt, folder);
    const Start got = start(last);
    ASSERT_TRUE(got.message);
    EXPECT_EQ(got.message->columns[0], 0x83);
}

// A copy of a message file's unsaved changes remembers the file: recovered with no FILE, Ctrl+S
// saves it there; started with that FILE again, the changes come back.
TEST(MessageKeeper, ARecoveredCopyKeepsTheFileItCameFrom) {
    TempDir dir;
    const std::string folder = dir.path("recovery");
    const std::string file = dir.path("shop.quelm");
    std::ofstream(file) << message::format_message(message_of(0x81));
    set_age(file, 60);
    for (const bool with_file : {true, false}) {
        {
            MessageKeeper editing(file, folder);
            const auto started = editing.start();
            ASSERT_TRUE(started) << started.error();
            keep(editing, message_of(0x90));
        }  // ends with the copy kept, as a killed editor leaves it
        MessageKeeper next(with_file ? std::optional<std::string>(file) : std::nullopt, folder);
        const Start got = start(next);
        ASSERT_TRUE(got.message) << with_file;
        EXPECT_EQ(got.message->columns[0], 0x90);
        ASSERT_TRUE(next.file());
        EXPECT_EQ(fs::path(*next.file()), fs::path(file));
        EXPECT_EQ(next.title(*got.message), "shop.quelm *");
        EXPECT_NE(got.note.find("of '" + file + "'"), std::string::npos) << got.note;
        if (!with_file) {
            std::string error, warning;
            EXPECT_EQ(fs::path(next.save(message_of(0x91), error, warning)), fs::path(file));
            EXPECT_EQ(read_file(file), message::format_message(message_of(0x91)));
            EXPECT_TRUE(copies(folder).empty());
        }
    }
}

// Two editors saving with no FILE in the same second get a file each; a FILE that appeared
// after the start is not overwritten either.
TEST(MessageKeeper, SavingNeverOverwritesAFileTheEditorDidNotOpen) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path(""));
    MessageKeeper a(std::nullopt, ""), b(std::nullopt, "");
    std::string error, warning;
    const std::string first = a.save(message_of(0x81), error, warning);
    const std::string second = b.save(message_of(0x82), error, warning);
    ASSERT_FALSE(first.empty()) << error;
    ASSERT_FALSE(second.empty()) << error;
    EXPECT_NE(first, second);
    EXPECT_EQ(read_file(first), message::format_message(message_of(0x81)));
    EXPECT_EQ(read_file(second), message::format_message(message_of(0x82)));

    MessageKeeper c(std::string("new.quelm"), "");
    const auto started = c.start();
    ASSERT_TRUE(started) << started.error();
    std::ofstream("new.quelm") << "someone else's";
    EXPECT_EQ(c.save(message_of(0x83), error, warning), "new-2.quelm");
    EXPECT_EQ(read_file("new.quelm"), "someone else's");
    // Once saved, the file is the editor's own.
    EXPECT_EQ(c.save(message_of(0x84), error, warning), "new-2.quelm");
    fs::current_path(before);
}

TEST(MessageKeeper, OnlyTheColumnsAndTheFontAreChanges) {
    MessageKeeper keeper(std::nullopt, "");
    message::Message m = message::blank_message();
    m.cursor = 40;
    EXPECT_FALSE(keeper.unsaved(m));
    m.font = 3;
    EXPECT_TRUE(keeper.unsaved(m));
}

// No state folder, a FIFO or an unreadable copy among the copies: the editor starts at once and
// says what it found.
TEST(MessageKeeper, WhatCannotBeACopyIsNamedAndNothingWaits) {
    TempDir dir;
    const std::string folder = dir.path("recovery");
    fs::create_directories(folder);
    ASSERT_EQ(mkfifo((folder + "/pipe.quelm").c_str(), 0600), 0);
    std::ofstream(folder + "/bad.quelm") << "not a message\n";
    struct Case {
        std::string folder;
        std::string said;
    } cases[] = {
        {"", "no recovery copy: neither XDG_STATE_HOME nor HOME names a folder"},
        {folder, "is a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        MessageKeeper keeper(std::nullopt, c.folder);
        const Start got = start(keeper);
        EXPECT_FALSE(got.message);
        EXPECT_NE(got.note.find(c.said), std::string::npos) << got.note;
    }
    // The damaged copy was set aside, the FIFO left where it is.
    EXPECT_TRUE(fs::exists(folder + "/pipe.quelm"));
    EXPECT_FALSE(fs::exists(folder + "/bad.quelm"));
}

}  // namespace
