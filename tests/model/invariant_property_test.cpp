// A long run of random keys through the real editor on the virtual PC. Each time the command
// loop waits for its next key, the model must be settled and the screen must show exactly the
// message with one cursor on NEW_CURSOR; a key refused with the bell, a dropped key, a move and
// a prompt answered No must have changed nothing they may not change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data_area.h"
#include "host/keys/keyboard_map.h"
#include "model/font_tables.h"
#include "pc/pc.h"
#include "shell/editor_shell.h"
#include "support/generated_keys.h"
#include "support/model_fixture.h"

namespace {

using host::Key;
using pc::KeyPair;
using testing_support::CountingBell;
using testing_support::model_is_settled;
using testing_support::shows_message;

constexpr std::uint32_t kDefaultSeed = 20240917;
// Counts each key handed over, answers to prompts and keys pressed in the help included.
constexpr int kKeyCount = 100000;

// What the editor does with a key read by the command loop, after its scan code (and for
// Backspace and Tab its character code).
enum class Action {
    kLeft,
    kRight,
    kUp,
    kDown,
    kTab,
    kShiftTab,
    kDelete,
    kBackspace,
    kCtrlBackspace,
    kInsert,
    kPrintable,
    kFont,
    kHelp,
    kExit,
    kErase,
    kTransfer,
    kDropped,
};

// The scan code decides first, so Ctrl+H and Ctrl+I, which carry the characters of Backspace and
// Tab but other scan codes, end up as dropped.
Action action_of(KeyPair key) {
    switch (key.scan) {
        case 0x43:
            return Action::kExit;
        case 0x44:
            return Action::kHelp;
        case 0x3B:
        case 0x3C:
        case 0x3D:
        case 0x3E:
        case 0x3F:
        case 0x40:
            return Action::kFont;
        case 0x42:
            return Action::kTransfer;
        case 0x4B:
            return Action::kLeft;
        case 0x4D:
            return Action::kRight;
        case 0x53:
            return Action::kDelete;
        // Ctrl+Backspace differs from Backspace by its character 0x7F alone. Any other character
        // with this scan code, as with Shift or Alt, counts as plain Backspace.
        case 0x0E:
            return key.chr == 0x7F ? Action::kCtrlBackspace : Action::kBackspace;
        case 0x52:
            return Action::kInsert;
        case 0x47:
            return Action::kErase;
        case 0x48:
            return Action::kUp;
        case 0x50:
            return Action::kDown;
        case 0x0F:
            return key.chr == 0x09 ? Action::kTab : Action::kShiftTab;
        default:
            break;
    }
    // The comparison is signed: 0xE0 is -32 and passes, as does the 0x00 of Alt+keypad, whereas
    // 0x54 is above 0x3A and does not.
    const bool scan_passes = static_cast<std::int8_t>(key.scan) <= 0x3A;
    const bool printable = key.chr >= 0x20 && key.chr <= 0x7E;
    return scan_passes && printable ? Action::kPrintable : Action::kDropped;
}

// The key as a raw pair of a key script.
std::string script_pair(KeyPair key) {
    // A pair such as 0x4B:0x00 takes nine characters and the terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X:0x%02X", key.scan, key.chr);
    return text;
}

// Judged by the character alone, so a Y entered with Alt+keypad and scan code 0x00 is a yes as
// well.
bool is_yes(KeyPair key) {
    return key.chr == 'Y' || key.chr == 'y';
}

// FONTBASE is read here as the font's number, counted from 1; refused() subtracts one to index the
// width table.
int font_number(const DataArea& d) {
    return d.FONTBASE;
}

// Whether the key is refused at the cursor `i` with font `font` selected.
bool refused(Action action, KeyPair key, int i, int font) {
    switch (action) {
        case Action::kLeft:
        case Action::kShiftTab:
        case Action::kBackspace:
        case Action::kCtrlBackspace:
            return i == 0;
        case Action::kRight:
            return i == kLastColumn;
        case Action::kUp:
            return i < kLineColumns;
        case Action::kDown:
            return i > 215;
        case Action::kTab:
            return i > 263;
        case Action::kPrintable: {
            // Widths are stored as digit characters, hence the - '0'. action_of() has already
            // limited the character to 0x20 to 0x7E, which keeps the index in range.
            const int width = model::kGlyphWidths[font - 1][key.chr - model::kFirstGlyphCode] - '0';
            // The spacing column may fall one past the end: width 6 at 282 gives 289, which is not
            // above 289 and is accepted; at 283 it gives 290 and is refused.
            return i + width + 1 > kColumns + 1;
        }
        default:
            return false;
    }
}

KeyPair pair_of(Key key, host::Modifiers mods = {}, host::Locks locks = {}) {
    const std::optional<pc::KeyPair> bios = host::bios_key(key, mods, locks);
    if (!bios) return {0x41, 0x00};  // a key that stores nothing; F7's pair stands in for it
    return *bios;
}

// Hands the editor one random key each time it waits, and checks the editor at every wait of
// the command loop.
class RandomKeys : public testing_support::GeneratedKeys {
  public:
    // The bell is kept by reference, so it must outlive this object, and it must be the same one
    // that the machine rings.
    RandomKeys(std::uint32_t seed, int keys, const CountingBell& bell)
        : rng_(seed), seed_(seed), keys_left_(keys), bell_(bell) {}

    std::optional<KeyPair> next_key(pc::Pc& pc) override {
        // The check comes before the test for remaining keys, so the effect of the last key is
        // still examined. Only then is the state saved for the next command. At a prompt or in the
        // help neither happens, and the comparison later spans the command with all its answers.
        // An empty result ends the run.
        if (waiting_ == Waiting::kCommand) {
            if (!check(pc)) return std::nullopt;
            if (keys_left_ == 0) return std::nullopt;
            remember_before(pc);
        }
        if (keys_left_ == 0) return std::nullopt;
        const KeyPair key = choose_key(pc);
        recent_.push_back(key);
        if (recent_.size() > 24) recent_.pop_front();
        --keys_left_;
        ++keys_typed_;
        return key;
    }

    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    int keys_typed() const { return keys_typed_; }
    int refusals() const { return refusals_; }
    int erasures() const { return erasures_; }
    int full_messages() const { return full_messages_; }
    int transfers() const { return transfers_; }
    int cursor_at_end() const { return cursor_at_end_; }
    int aborted() const { return aborted_; }

  private:
    // Which reader of the editor takes the next key. It is worked out from the keys already handed
    // over, not read from the machine, so choose_key() has to follow the editor's prompts exactly.
    enum class Waiting { kCommand, kExitAnswer, kEraseAnswer, kHelp };

    // n must not be zero. A plain modulo keeps the sequence for a seed the same across standard
    // libraries, which their distributions do not promise.
    std::uint32_t below(std::uint32_t n) { return rng_() % n; }

    // Three draws in twenty use the unusual ways to enter a character; the rest pick one of the 95
    // from 0x20 to 0x7E and press its key, with Shift if it needs it.
    KeyPair printable_key() {
        switch (below(20)) {
            case 0:
                return {0x00, static_cast<std::uint8_t>(0x20 + below(95))};  // Alt+keypad
            case 1:
                return pair_of(Key::kKpSlash);  // scan code 0xE0, passes as negative
            case 2:
                return pair_of(Key::kKpStar);
            default:
                break;
        }
        const char c = static_cast<char>(0x20 + below(95));
        const auto key = host::key_for_char(c);
        host::Modifiers mods;
        mods.shift = key->second;
        return pair_of(key->first, mods);
    }

    KeyPair move_key() {
        // The two tables list the directions in the same order, so one index `k` names the same
        // move on either set of keys.
        static const Key kMoves[] = {Key::kLeft, Key::kRight, Key::kUp, Key::kDown};
        static const Key kPad[] = {Key::kKp4, Key::kKp6, Key::kKp8, Key::kKp2};
        switch (below(6)) {
            case 0:
                return pair_of(Key::kTab);
            case 1: {
                host::Modifiers shift;
                shift.shift = true;
                return pair_of(Key::kTab, shift);
            }
            default:
                break;
        }
        const int k = static_cast<int>(below(4));
        if (below(5) == 0) return pair_of(kPad[k]);  // NumLock off: the keypad moves too
        return pair_of(kMoves[k]);
    }

    KeyPair edit_key() {
        host::Modifiers mods;
        switch (below(8)) {
            case 0:
            case 1:
                return pair_of(Key::kDelete);
            case 2:
                return pair_of(Key::kInsert);
            case 3:
                return below(4) == 0 ? pair_of(Key::kKp0) : pair_of(Key::kInsert);
            case 4:
                mods.ctrl = true;
                return pair_of(Key::kBackspace, mods);
            case 5:
                // Exactly one of Shift and Alt is held; action_of() expects both to act as plain
                // Backspace.
                mods.shift = below(2) == 0;
                mods.alt = !mods.shift;
                return pair_of(Key::kBackspace, mods);
            default:
                return pair_of(Key::kBackspace);
        }
    }

    KeyPair dropped_key() {
        static const Key kKeys[] = {Key::kF7,     Key::kF11,      Key::kF12,     Key::kEnd,
                                    Key::kPageUp, Key::kPageDown, Key::kEsc,     Key::kEnter,
                                    Key::kKp5,    Key::kKpPlus,   Key::kKpMinus, Key::kKpEnter};
        host::Modifiers mods;
        switch (below(7)) {
            case 6: {  // Alt+keypad codes that are not printable, 0x7F among them
                std::uint8_t chr = static_cast<std::uint8_t>(below(256));
                // A printable code would be typed into the message, so it is replaced by 0x7F or
                // 0x1F, the neighbours of that range.
                if (chr >= 0x20 && chr <= 0x7E) chr = below(2) ? 0x7F : 0x1F;
                return {0x00, chr};
            }
            case 0:
                mods.ctrl = true;
                return pair_of(below(2) ? Key::kH : Key::kI, mods);  // not Backspace nor Tab
            case 1:
                mods.alt = true;
                return pair_of(static_cast<Key>(below(26)), mods);
            case 2:
                mods.ctrl = true;
                return pair_of(below(2) ? Key::kTab : Key::kLeft, mods);
            case 3:
                mods.shift = true;
                // Needs F1 to F10 to be consecutive values of Key. With Shift their scan codes are
                // above 0x3A, so they are dropped instead of choosing a font.
                return pair_of(static_cast<Key>(static_cast<int>(Key::kF1) + below(10)), mods);
            default:
                return pair_of(kKeys[below(std::size(kKeys))]);
        }
    }

    // A key for the command loop, weighted by the current mood so that the run spends long
    // stretches with a full message, an emptied one and everything between.
    KeyPair command_key(const pc::Pc& pc) {
        // mood_left_ starts at 0, so the first call already draws a mood. Each lasts 200 to 999
        // command keys; mood 0 favours no group.
        if (--mood_left_ <= 0) {
            mood_ = static_cast<int>(below(4));
            mood_left_ = 200 + static_cast<int>(below(800));
        }
        const int typing = mood_ == 1 ? 90 : 30;
        const int editing = mood_ == 2 ? 60 : 20;
        const int moving = mood_ == 3 ? 80 : 30;
        // The three weights and 14 slots for rarer keys form the range. In mood 1 that is 90 + 20
        // + 30 + 14 = 154, so about 58 percent of the keys are typed characters; in mood 0 it is
        // 30 of 94.
        const std::uint32_t roll =
            below(static_cast<std::uint32_t>(typing + editing + moving + 14));
        if (roll < static_cast<std::uint32_t>(typing)) return printable_key();
        if (roll < static_cast<std::uint32_t>(typing + editing)) return edit_key();
        if (roll < static_cast<std::uint32_t>(typing + editing + moving)) return move_key();
        switch (roll - typing - editing - moving) {
            case 0:
            case 1:
            case 2:
            case 3:
                return pair_of(static_cast<Key>(static_cast<int>(Key::kF1) + below(6)));
            case 4:
            case 5:
            case 6:
            case 7:
                return dropped_key();
            case 8:
                return pair_of(Key::kF10);
            case 9:
                return pair_of(Key::kF9);
            case 10:
                // Two of three draws become a dropped key, because each confirmed erase empties
                // the message and frequent ones would keep it from filling up.
                if (below(3) != 0) return dropped_key();
                return below(2) ? pair_of(Key::kHome) : pair_of(Key::kKp7);
            default:
                // Three of the 14 slots come here, and one draw in 150 starts a transfer; the
                // others are dropped keys.
                if (below(150) == 0) {
                    // A transfer, now and then cut short by Esc somewhere in its blocks.
                    if (below(2) == 0) abort_at(pc::later_by_ms(pc.clock().now(), below(12000)));
                    return pair_of(Key::kF8);
                }
                return dropped_key();
        }
    }

    KeyPair any_key() {
        switch (below(4)) {
            case 0:
                return printable_key();
            case 1:
                return move_key();
            case 2:
                return edit_key();
            default:
                return dropped_key();
        }
    }

    // An answer to the exit prompt: anything but Y, so that the program goes on.
    KeyPair not_yes() {
        // F9 is given extra weight so that the prompt often sees the very key that opened it. A
        // random Y is turned into N.
        KeyPair key = below(3) == 0 ? pair_of(Key::kF9) : any_key();
        if (is_yes(key)) key = pair_of(Key::kN);
        return key;
    }

    KeyPair choose_key(const pc::Pc& pc) {
        KeyPair key;
        switch (waiting_) {
            case Waiting::kCommand:
                key = command_key(pc);
                // Kept until the next command, because check() judges the whole exchange by the
                // key that began it, not by the answer.
                last_command_ = key;
                if (action_of(key) == Action::kExit) waiting_ = Waiting::kExitAnswer;
                if (action_of(key) == Action::kErase) waiting_ = Waiting::kEraseAnswer;
                if (action_of(key) == Action::kHelp) waiting_ = Waiting::kHelp;
                // Cleared for each command, so that an earlier yes is not credited to a later
                // erase.
                erase_answered_yes_ = false;
                return key;
            case Waiting::kExitAnswer:
                waiting_ = Waiting::kCommand;
                return not_yes();
            case Waiting::kEraseAnswer: {
                host::Modifiers shift;
                shift.shift = below(2) == 0;
                key = below(3) == 0 ? pair_of(Key::kY, shift) : not_yes();
                // Taken from the key itself, so the flag matches what the editor receives, with or
                // without Shift.
                erase_answered_yes_ = is_yes(key);
                waiting_ = Waiting::kCommand;
                return key;
            }
            case Waiting::kHelp:
                key = below(4) == 0 ? pair_of(Key::kEsc) : any_key();
                // any_key() can produce Esc too, so leaving the help is decided by the scan code
                // and not by the draw above. Other keys keep the run in the help.
                if (key.scan == 0x01) waiting_ = Waiting::kCommand;
                return key;
        }
        return key;
    }

    // Must use the segment passed to run_program() in the test below.
    const DataArea& data(const pc::Pc& pc) {
        return data_area_at(pc.memory(), kDefaultDataSegment);
    }

    // Called just before a command key is chosen, after the current state has passed check().
    void remember_before(const pc::Pc& pc) {
        const DataArea& d = data(pc);
        std::memcpy(buffer_before_, d.CHAR_BUF, kColumns);
        cursor_before_ = d.NEW_CURSOR;
        font_before_ = font_number(d);
        bells_before_ = bell_.count;
        have_before_ = true;
    }

    // Returns false so that check() can report and stop in one statement. The seed and up to 24
    // recent keys are included to help repeat the failure.
    bool fail(const std::string& why) {
        std::ostringstream out;
        out << why << "\n  seed " << seed_ << ", after key " << keys_typed_
            << "; the last keys as a key script:";
        for (KeyPair k : recent_) out << ' ' << script_pair(k);
        failure_ = out.str();
        return false;
    }

    // The effect of the last command key (with its prompt answer or help keys) on what a key
    // may change, then the invariants and the screen.
    bool check(const pc::Pc& pc) {
        const DataArea& d = data(pc);
        if (::testing::AssertionResult settled = model_is_settled(d); !settled)
            return fail(settled.message());
        if (pc.video().shown_page() != 0) return fail("page 1 shown at the command loop");
        if (::testing::AssertionResult shown = shows_message(pc.video(), d); !shown)
            return fail(shown.message());
        // A rough measure of how often the end of the message is in use: anything but a blank in
        // column 287 counts.
        if (d.CHAR_BUF[kLastColumn] != kBlankColumn) ++full_messages_;
        if (d.NEW_CURSOR == kLastColumn) ++cursor_at_end_;
        // At the first wait no key has been handed over, so there is nothing to compare with, but
        // the state and the screen have been checked above.
        if (!have_before_) return true;

        const Action action = action_of(last_command_);
        // Covers every bell since the command key, those during its prompt or help included.
        const int bells = bell_.count - bells_before_;
        const bool same_buffer = std::memcmp(buffer_before_, d.CHAR_BUF, kColumns) == 0;
        const bool same_cursor = d.NEW_CURSOR == cursor_before_;
        const int font = font_number(d);
        // Handled before the bell rule, since a transfer may ring once or not at all. A bell is
        // counted as a transfer cut short.
        if (action == Action::kTransfer) {
            ++transfers_;
            if (bells > 1) return fail("a transfer rang the bell more than once");
            if (!same_buffer || !same_cursor || font != font_before_)
                return fail("a transfer changed the message, the cursor or the font");
            aborted_ += bells;
            return true;
        }
        // Uses the saved cursor and font, because an accepted key may have moved the cursor since.
        const bool expect_refusal = refused(action, last_command_, cursor_before_, font_before_);
        if (bells != (expect_refusal ? 1 : 0)) {
            return fail(std::string(expect_refusal ? "no bell" : "a bell") + " for key " +
                        script_pair(last_command_) + " at cursor " +
                        std::to_string(cursor_before_));
        }
        if (expect_refusal) {
            ++refusals_;
            if (!same_buffer || !same_cursor) return fail("a refused key changed something");
        }
        // A confirmed erase is the one non-font command that may set the font, back to 1, so it
        // returns before the comparisons below.
        if (action == Action::kErase && erase_answered_yes_) {
            ++erasures_;
            for (int c = 0; c < kColumns; ++c)
                if (d.CHAR_BUF[c] != kBlankColumn) return fail("erase left a column unblank");
            if (d.NEW_CURSOR != 0 || font != 1) return fail("erase left the cursor or the font");
            return true;
        }
        switch (action) {
            case Action::kLeft:
            case Action::kRight:
            case Action::kUp:
            case Action::kDown:
            case Action::kTab:
            case Action::kShiftTab:
                // Where a move ends is not checked here, just that the message is untouched;
                // model_is_settled() has already judged the new cursor.
                if (!same_buffer) return fail("a move changed the message");
                break;
            case Action::kFont:
            case Action::kHelp:
            case Action::kExit:
            case Action::kErase:
            case Action::kDropped:
                if (!same_buffer || !same_cursor) return fail("the key changed the message");
                break;
            // Typing, deleting and inserting have no exact result to compare with here. They are
            // held to the checks made earlier in this function.
            default:
                break;
        }
        if (action == Action::kFont) {
            // Scan codes 0x3B to 0x40 stand for fonts 1 to 6: 0x3D - 0x3B + 1 = 3.
            if (font != last_command_.scan - 0x3B + 1) return fail("the font key missed its font");
        } else if (font != font_before_) {
            return fail("a key other than a font key changed the font");
        }
        return true;
    }

    std::mt19937 rng_;
    std::uint32_t seed_;
    int keys_left_;
    int keys_typed_ = 0;
    const CountingBell& bell_;
    Waiting waiting_ = Waiting::kCommand;
    KeyPair last_command_;
    bool erase_answered_yes_ = false;
    int mood_ = 0;
    int mood_left_ = 0;
    std::deque<KeyPair> recent_;
    std::string failure_;

    bool have_before_ = false;
    // This copy and the three values after it mean something only once have_before_ is true.
    std::uint8_t buffer_before_[kColumns] = {};
    int cursor_before_ = 0;
    int font_before_ = 1;
    int bells_before_ = 0;

    int refusals_ = 0;
    int erasures_ = 0;
    int full_messages_ = 0;
    int transfers_ = 0;
    int cursor_at_end_ = 0;
    int aborted_ = 0;
};

std::uint32_t seed_from_environment() {
    // Read as decimal. Text that does not begin with a number gives seed 0, not the default.
    if (const char* text = std::getenv("QUELM_PROPERTY_SEED"))
        return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    return kDefaultSeed;
}

TEST(Invariant, HoldAfterEveryOneOfAHundredThousandRandomKeys) {
    const std::uint32_t seed = seed_from_environment();
    std::cout << "random keys: seed " << seed << " (QUELM_PROPERTY_SEED to change it)\n";
    CountingBell bell;
    RandomKeys keys(seed, kKeyCount, bell);
    pc::HostLinks links;
    // The links hold plain addresses, so `bell` and `keys` are declared before the machine and
    // outlive it.
    links.keys = &keys;
    links.bell = &bell;
    pc::Pc machine(pc::PcConfig{}, links);
    try {
        // When next_key() returns nothing, the run ends with PowerOff, which is the expected way
        // out and not an error.
        run_program(machine, kDefaultDataSegment);
    } catch (const pc::PowerOff&) {
    }
    // Checked first, because a failure also ends the run early and would make the key count below
    // wrong as well.
    ASSERT_FALSE(keys.failed()) << keys.failure();
    // The program must still have been running when the keys ran out, as no exit prompt was
    // answered with Y.
    EXPECT_FALSE(machine.exited());
    EXPECT_EQ(keys.keys_typed(), kKeyCount);
    std::cout << "random keys: " << keys.refusals() << " refused, " << keys.erasures()
              << " erasures, " << keys.transfers() << " transfers (" << keys.aborted()
              << " cut short by Esc); column 287 in use at " << keys.full_messages()
              << " waits, the cursor on it at " << keys.cursor_at_end() << "\n";
}

}  // namespace
