// Undo, redo and paste through the real virtual PC and the key gate every host uses: each
// screen after an undo or a redo is pixel for pixel the screen of a fresh run of the keys that
// made that state, and a paste types what typing its text types.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/history/history_keys.h"
#include "host/keys/script_keys.h"
#include "host/message/editor_message.h"
#include "host/recordings/trace_recorder.h"
#include "message/message_file.h"
#include "pc/pc.h"
#include "shell/editor_shell.h"
#include "support/harness.h"
#include "support/invariants.h"

namespace {

// The script's pair 0x00:0x00 opens opened_message(), as the web page's Open does between two
// keys (untimed keys only: it opens when the script hands the pair over); a paste key (Ctrl+v)
// pastes `clipboard`.
constexpr pc::KeyPair kOpenMark{0x00, 0x00};

message::Message opened_message() {
    message::Message m = message::blank_message();
    for (int c = 0; c < 40; ++c)
        m.columns[c] = static_cast<std::uint8_t>(c % 3 ? c % 0x7F : 0x80 | c);
    m.font = 4;
    m.cursor = 30;
    return m;
}

class DeskOfTheTest : public host::HostKeySource, public host::HistoryKeys::Host {
  public:
    DeskOfTheTest(host::KeyScript script, std::string clipboard)
        : script_(std::move(script)), clipboard_(std::move(clipboard)) {}

    pc::KeyDue next_key_due() const override { return script_.next_key_due(); }
    void take_due_host_keys(pc::Pc& pc, bool waiting, std::vector<host::HostKey>& keys) override {
        std::vector<host::HostKey> got;
        script_.take_due_host_keys(pc, waiting, got);
        for (host::HostKey& key : got) {
            if (key.key == kOpenMark) {
                host::load_message(pc, kDefaultDataSegment, opened_message());
                continue;
            }
            if (key.command == host::HostCommand::kPaste) key.text = clipboard_;
            keys.push_back(std::move(key));
        }
    }
    void note(const std::string& words) override { notes.push_back(words); }
    void copy(const std::string& text) override { copied = text; }

    std::vector<std::string> notes;
    std::string copied;

  private:
    host::ScriptKeySource script_;
    std::string clipboard_;
};

struct Outcome {
    pc::Page page0;
    int shown_page = 0;
    message::Message message;
    int bells = 0;
    std::vector<std::string> notes;
    std::string copied;
    std::size_t steps = 0;
};

Outcome run(const std::string& script, const std::string& clipboard = "") {
    auto parsed = host::parse_key_script(script);
    if (auto* error = std::get_if<host::ScriptError>(&parsed)) {
        ADD_FAILURE() << "bad test script: " << error->message;
        return {};
    }
    DeskOfTheTest desk(std::get<host::KeyScript>(parsed), clipboard);
    host::HistoryKeys keys(desk, kDefaultDataSegment, desk);
    testing_support::CountingBell bell;
    pc::HostLinks links;
    links.keys = &keys;
    links.bell = &bell;
    pc::Pc pc(pc::PcConfig{}, links);
    try {
        run_program(pc, kDefaultDataSegment);
    } catch (const pc::PowerOff&) {
    }
    return {pc.video().page(0),
            pc.video().shown_page(),
            host::read_message(pc, kDefaultDataSegment),
            bell.count,
            desk.notes,
            desk.copied,
            keys.history().steps()};
}

std::string repeated(const std::string& token, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += " " + token;
    return keys;
}

// One undo step: keys that move or pick a font (restored with the change), then the change.
struct Step {
    const char* before;
    const char* change;
};

void expect_same_screen(const Outcome& got, const Outcome& fresh, const std::string& what) {
    EXPECT_EQ(got.message, fresh.message) << what;
    EXPECT_EQ(got.shown_page, fresh.shown_page) << what;
    EXPECT_TRUE(got.page0 == fresh.page0) << what << ": the screen differs from a fresh run";
}

TEST(UndoRedo, EveryStepBackAndForthShowsTheScreenOfAFreshRun) {
    const std::vector<Step> steps = {
        {"F2", R"("Hello ")"},           // a word and its space
        {"", R"("World")"},              // the next word
        {"", "Backspace"},               // a character deleted before the cursor
        {"Left Left Left", "Delete"},    // cursor moves come back with the deletion
        {"", "Ctrl+Backspace"},          // one column
        {"Tab Shift+Tab F3", "Insert"},  // a blank column
        {"F5", R"("mini")"},             // MINI-7 types capitals
        {"", "Home y"},                  // erase all
        {"F6", R"("Zarn")"},             // typing after the erase
        {"", "0x00:0x00"},               // a message opened by the host
        {"Right", R"("!")"},             // typing into the opened message
        // A pause of over a second starts a step. (The keys after a time mark come all at once:
        // the gate hands them over one by one.)
        {"", R"(@2 "ly")"},
        {"", "Delete"},
    };
    std::vector<std::string> upto(steps.size() + 1);  // keys through step k
    std::vector<std::string> before(steps.size());    // keys up to step k's change
    for (std::size_t k = 0; k < steps.size(); ++k) {
        before[k] = upto[k] + " " + steps[k].before;
        upto[k + 1] = before[k] + " " + steps[k].change;
    }
    const std::string all = upto.back();
    const int n = static_cast<int>(steps.size());
    const Outcome whole = run(all);
    EXPECT_EQ(whole.steps, steps.size());
    for (int undone = 1; undone <= n; ++undone) {
        const std::string undo_keys = all + repeated("Ctrl+z", undone);
        const Outcome undo = run(undo_keys);
        expect_same_screen(undo, run(before[n - undone]),
                           "after " + std::to_string(undone) + " undos");
        EXPECT_EQ(undo.bells, whole.bells) << "no bell for an undo that has a step";
        for (int redone = 1; redone <= undone; ++redone) {
            // Ctrl+Shift+z and Ctrl+y both redo.
            const std::string redo = redone % 2 ? "Ctrl+y" : "Ctrl+Shift+z";
            const Outcome forth = run(undo_keys + repeated(redo, redone));
            expect_same_screen(
                forth, run(upto[n - undone + redone]),
                std::to_string(undone) + " undos, " + std::to_string(redone) + " redos");
        }
    }
}

TEST(UndoRedo, TheEndsAndTheHelpPageRefuseWithTheBell) {
    const std::string typed = R"(F1 "ab")";
    const Outcome plain = run(typed);
    const struct {
        const char* keys;
        int more_bells;
        const char* note;
    } cases[] = {
        {"Ctrl+z Ctrl+z", 1, "nothing to undo"},
        {"Ctrl+y", 1, "nothing to redo"},
        {"Ctrl+z Ctrl+y Ctrl+Shift+z", 1, "nothing to redo"},
        {"F10 Ctrl+z Esc", 1, "no undo on the help page"},
    };
    for (const auto& c : cases) {
        const Outcome got = run(typed + " " + c.keys);
        EXPECT_EQ(got.bells, plain.bells + c.more_bells) << c.keys;
        ASSERT_FALSE(got.notes.empty()) << c.keys;
        EXPECT_EQ(got.notes.back(), c.note) << c.keys;
    }
    // The help page's undo was refused: the message is still typed.
    EXPECT_EQ(run(typed + " F10 Ctrl+z Esc").message, plain.message);
}

// At the exit (F9) or erase (Home) prompt a host command answers nothing: undo, redo and paste
// are refused with the bell, the prompt still waits, and the next key answers it as without them.
TEST(UndoRedo, AtThePromptCommandsAreRefusedAndThePromptStillWaits) {
    const std::string typed = R"(F1 "ab" " cd")";
    const struct {
        const char* keys;
        const char* same_as;  // the keys whose run these must equal, but for the bells and notes
        const char* note;
    } cases[] = {
        {"Home Ctrl+z", "Home", "no undo while the editor asks"},
        {"Home Ctrl+z \"Y\"", "Home \"Y\"", "no undo while the editor asks"},
        {"Home Ctrl+y \"n\"", "Home \"n\"", "no redo while the editor asks"},
        {"Home Ctrl+Shift+z \"Y\" Ctrl+z", "Home \"Y\" Ctrl+z", ""},
        {"Home Ctrl+v \"Y\"", "Home \"Y\"", "no paste while the editor asks"},
        {"F9 Ctrl+z", "F9", "no undo while the editor asks"},
        {"F9 Ctrl+z \"n\" Ctrl+z", "Ctrl+z", ""},
        {"F9 Ctrl+v \"Y\"", "F9 \"Y\"", "no paste while the editor asks"},
        {"F9 \"n\" Home Ctrl+z", "Home", "no undo while the editor asks"},  // Home as F9's answer
        {"Home F9 Ctrl+z", "Ctrl+z", ""},                                   // F9 as Home's answer
    };
    for (const auto& c : cases) {
        const Outcome got = run(typed + " " + c.keys, "Y");
        const Outcome expected = run(typed + " " + c.same_as, "Y");
        EXPECT_EQ(got.message, expected.message) << c.keys;
        EXPECT_TRUE(got.page0 == expected.page0) << c.keys;
        EXPECT_EQ(got.shown_page, expected.shown_page) << c.keys;
        if (*c.note) {
            EXPECT_EQ(got.bells, expected.bells + 1) << c.keys;
            ASSERT_FALSE(got.notes.empty()) << c.keys;
            EXPECT_EQ(got.notes.back(), c.note) << c.keys;
        }
    }
}

TEST(UndoRedo, AnUndoDuringATransferIsRefusedAndTheTransferGoesOn) {
    // Ctrl+z a second into the transfer: read and dropped by the transfer's key check, refused
    // by the host with the bell; the transfer plays to its end and the message stays.
    const Outcome sent = run(R"("Sent" F8)");
    const Outcome tried = run(R"("Sent" F8 @1 Ctrl+z)");
    EXPECT_EQ(tried.message, sent.message);
    EXPECT_EQ(tried.bells, sent.bells + 1);
    ASSERT_FALSE(tried.notes.empty());
    EXPECT_EQ(tried.notes.back(), "no undo while the message is being sent");
    // Afterwards, at the command loop, the undo works.
    EXPECT_TRUE(message::is_blank(run(R"("Sent" F8 @30 Ctrl+z)").message));
}

TEST(UndoRedo, AChangeAfterAnUndoDropsWhatWasUndone) {
    const Outcome got = run(R"("one " "two" Ctrl+z "three" Ctrl+y)");
    EXPECT_EQ(got.message, run(R"("one " "three")").message);
    EXPECT_EQ(got.bells, 1);  // nothing left to redo
}

TEST(UndoRedo, KeepsAtLeastTwoHundredSteps) {
    // 250 deletions and insertions, each its own step, all undone back to the typed word.
    const std::string typed = R"("Steps" Left)";
    std::string edits;
    for (int i = 0; i < 125; ++i) edits += " Insert Delete";
    const Outcome got = run(typed + edits + repeated("Ctrl+z", 250));
    const Outcome fresh = run(typed);
    EXPECT_EQ(got.message, fresh.message);
    EXPECT_EQ(got.bells, 0);
    EXPECT_TRUE(got.page0 == fresh.page0);
}

// Random sessions of editing keys with undos and redos among them: the editor stays whole
// (buffer, shadow, cursor and every pixel of the view agree), undoing everything leaves the
// blank columns of the start, and redoing everything again the columns the session ended with.
TEST(UndoRedo, RandomSessionsKeepTheEditorWholeAndComeBackWhole) {
    static const char* const kKeys[] = {
        "Left",    "Right",          "Up",     "Tab",    "Shift+Tab",   "Backspace", "Delete",
        "Insert",  "Ctrl+Backspace", "F1",     "F3",     "F5",          "Space",     "Home \"y\"",
        "F10 Esc", "Ctrl+z",         "Ctrl+z", "Ctrl+y", "Ctrl+Shift+z"};
    const std::string printable = "AWiMq1!.,mjQ";
    std::mt19937 random(2606);
    for (int session = 0; session < 12; ++session) {
        std::string script;
        for (int k = 0; k < 160; ++k) {
            if (random() % 2) {
                script += "\"" + std::string(1, printable[random() % printable.size()]) + "\" ";
            } else {
                script += std::string(kKeys[random() % std::size(kKeys)]) + " ";
            }
        }
        script += "\"x\"";  // a change last: nothing is left to redo at the end
        const auto whole = [&](const std::string& keys) {
            testing_support::Harness harness(keys);
            EXPECT_EQ(testing_support::check_editor_invariants(harness.pc(), harness.d()), "")
                << "session " << session;
            return host::read_message(harness.pc(), kDefaultDataSegment).columns;
        };
        const auto ended = whole(script);
        const std::string undone = script + repeated("Ctrl+z", 200);
        EXPECT_EQ(whole(undone), message::blank_message().columns) << "session " << session;
        EXPECT_EQ(whole(undone + repeated("Ctrl+y", 200)), ended) << "session " << session;
    }
}

TEST(Paste, TypesTheSameColumnsAsTypingTheText) {
    const struct {
        const char* font;
        const char* clipboard;
        const char* typed;  // the script text typing gives the same
        const char* note;   // "" for none
    } cases[] = {
        {"F1", "Hello, World!", "Hello, World!", ""},
        {"F5", "mini caps 7", "mini caps 7", ""},
        {"F3", "Caf\xC3\xA9 \xC3\x98l \xC3\x9F", "Cafe Ol ss",
         "\xC3\xA9 typed as e, \xC3\x98 as O, \xC3\x9F as ss"},
        {"F2",
         "A\xF0\x9F\x98\x80"
         "B\n"
         "C",
         "AB C", "skipped \xF0\x9F\x98\x80 (U+1F600) (no font has it)"},
    };
    for (const auto& c : cases) {
        const std::string lead = std::string(c.font) + R"( "x" Left)";
        const Outcome pasted = run(lead + " Ctrl+v", c.clipboard);
        const Outcome typed = run(lead + " \"" + c.typed + "\"");
        EXPECT_EQ(pasted.message, typed.message) << c.clipboard;
        EXPECT_TRUE(pasted.page0 == typed.page0) << c.clipboard;
        if (*c.note) {
            ASSERT_FALSE(pasted.notes.empty()) << c.clipboard;
            EXPECT_EQ(pasted.notes.back(), c.note);
        } else {
            EXPECT_TRUE(pasted.notes.empty()) << c.clipboard;
        }
        // One step: a single undo takes the whole paste back, a redo puts it in again.
        EXPECT_EQ(run(lead + " Ctrl+v Ctrl+z", c.clipboard).message, run(lead).message);
        EXPECT_EQ(run(lead + " Ctrl+v Ctrl+z Ctrl+y", c.clipboard).message, typed.message);
    }
}

TEST(Paste, StopsWhereTheEditorRefusesAndCountsWhatWasNotTyped) {
    // Font 1's W is wide: 36 of them fill the message (8 columns each with the spacing).
    const std::string text(50, 'W');
    const Outcome pasted = run("F1 Ctrl+v \"i\"", text);
    const Outcome typed = run("F1 \"" + text + "\" \"i\"");
    EXPECT_EQ(pasted.message, typed.message);
    EXPECT_EQ(pasted.bells, 1);  // the editor's bell at the first W that does not fit
    ASSERT_FALSE(pasted.notes.empty());
    const Outcome full = run("F1 \"" + text + "\"");
    int fitted = 0;
    for (const std::uint8_t column : full.message.columns) fitted += column & 0x80 ? 1 : 0;
    EXPECT_EQ(pasted.notes.back(),
              std::to_string(50 - fitted) + " characters not typed: no room left");
    // A clipboard of a million characters: as many typed, and the rest counted.
    const Outcome huge = run("F1 Ctrl+v", std::string(1'000'000, 'W'));
    EXPECT_EQ(huge.message, full.message);
    EXPECT_EQ(huge.notes.back(),
              std::to_string(1'000'000 - fitted) + " characters not typed: no room left");
}

TEST(Copy, CopiesTheTextReadBackFromTheGlyphs) {
    const Outcome got = run(R"(F1 "Hello" F3 " World" Ctrl+c)");
    EXPECT_EQ(got.copied, "Hello World");
    EXPECT_EQ(run("Ctrl+c").notes.back(), "copied: the message has no text");
}

}  // namespace
