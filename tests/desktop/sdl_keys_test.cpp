/*
 * Checks how SDL key and text events become BIOS key pairs, scan code first and character byte
 * second. Helpers build the events, a translator is fed them, and it appends pairs to a vector the
 * caller owns. The table test sends complete keystrokes, each closed by a flush. The Alt+keypad
 * and repeat tests feed events one by one, because they need a key to stay down across several
 * events and look at the vector in between.
 */
#include "host/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/key_pair_printer.h"

namespace host {

namespace sdl {
namespace {

// What SDL sends for one keystroke: the key going down, the text the layout typed (if any),
// the key going up.
struct Stroke {
    SDL_Scancode code;
    // Sent with both the down and the up event. No event is fed for the modifier key itself, so
    // "Shift+a" depends on the translator reading Shift from this field.
    Uint16 mod = KMOD_NONE;
    // Null means that no text event is sent at all, as for a dead key.
    const char* text = nullptr;
};

SDL_Event key_event(Uint32 type, SDL_Scancode code, Uint16 mod) {
    SDL_Event event{};
    event.type = type;
    // SDL_Event is a union whose members begin with the type, so this writes the same storage as
    // the line above.
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event text_event(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The copy stops one byte short of the array and strncpy pads shorter text with zeros, so the
    // few bytes used here end up terminated. The text must not be null.
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    return event;
}

// Feeds whole keystrokes as SDL delivers them, one batch of events each.
std::vector<pc::KeyPair> type(SdlKeyTranslator& translator, const std::vector<Stroke>& strokes) {
    std::vector<pc::KeyPair> keys;
    for (const Stroke& stroke : strokes) {
        translator.feed(key_event(SDL_KEYDOWN, stroke.code, stroke.mod), keys);
        // Text goes between down and up because a printable pair joins the two events: the key at
        // Y gives 0x15, its text "z" gives 0x7A.
        if (stroke.text) translator.feed(text_event(stroke.text), keys);
        translator.feed(key_event(SDL_KEYUP, stroke.code, stroke.mod), keys);
        // Right Alt looks the same on key down whether text follows (q typing @) or not (x meaning
        // Alt+x). That no text came shows only in what follows the key down, so the batch is
        // closed before the next stroke.
        translator.flush(keys);
    }
    return keys;
}

// Starts from a fresh translator, so no state carries over from one table row to the next.
std::vector<pc::KeyPair> type(const std::vector<Stroke>& strokes) {
    SdlKeyTranslator translator;
    return type(translator, strokes);
}

struct Case {
    std::string what;
    std::vector<Stroke> strokes;
    // Compared for length and order as well as content; an empty list asserts that the strokes
    // store nothing.
    std::vector<pc::KeyPair> expected;
};

TEST(SdlKeys, KeystrokesBecomeTheirBiosPairs) {
    // Must stay a compile-time constant: "num | KMOD_LSHIFT" is an int, and braces accept
    // narrowing it to Uint16 only for a constant that fits.
    const Uint16 num = KMOD_NUM;
    // Equal scan codes can differ in the character byte alone: grey Left is {0x4B, 0xE0}, KP4 as a
    // cursor key {0x4B, 0x00} and KP4 as a digit {0x4B, 0x34}.
    const Case cases[] = {
        // Printable keys: the layout's text with the physical key's scan code.
        {"a", {{SDL_SCANCODE_A, KMOD_NONE, "a"}}, {{0x1E, 0x61}}},
        {"Shift+a", {{SDL_SCANCODE_A, KMOD_LSHIFT, "A"}}, {{0x1E, 0x41}}},
        {"CapsLock a", {{SDL_SCANCODE_A, KMOD_CAPS, "A"}}, {{0x1E, 0x41}}},
        {"Shift+1", {{SDL_SCANCODE_1, KMOD_RSHIFT, "!"}}, {{0x02, 0x21}}},
        {"Space", {{SDL_SCANCODE_SPACE, KMOD_NONE, " "}}, {{0x39, 0x20}}},
        {"German layout: the Y position types z",
         {{SDL_SCANCODE_Y, KMOD_NONE, "z"}},
         {{0x15, 0x7A}}},
        {"French layout: the 1 position types &",
         {{SDL_SCANCODE_1, KMOD_NONE, "&"}},
         {{0x02, 0x26}}},
        {"German AltGr+q types @", {{SDL_SCANCODE_Q, KMOD_RALT, "@"}}, {{0x10, 0x40}}},
        {"US right Alt+q is Alt+q", {{SDL_SCANCODE_Q, KMOD_RALT, "q"}}, {{0x10, 0x00}}},
        {"right Alt+x without text is Alt+x", {{SDL_SCANCODE_X, KMOD_RALT}}, {{0x2D, 0x00}}},
        {"a dead key types nothing", {{SDL_SCANCODE_LEFTBRACKET, KMOD_NONE}}, {}},
        {"a letter with a mark types its base letter on its key",
         {{SDL_SCANCODE_SEMICOLON, KMOD_NONE, "\xC3\xB6"}},
         {{0x27, 'o'}}},
        {"text with no base letter is dropped",
         {{SDL_SCANCODE_SEMICOLON, KMOD_NONE, "\xF0\x9F\x98\x80"}},
         {}},
        // Ctrl and Alt go by the physical key, whatever text the layout makes of them.
        {"Ctrl+h", {{SDL_SCANCODE_H, KMOD_LCTRL}}, {{0x23, 0x08}}},
        {"Alt+x with text", {{SDL_SCANCODE_X, KMOD_LALT, "x"}}, {{0x2D, 0x00}}},
        {"Ctrl+Alt+Delete resets, no key", {{SDL_SCANCODE_DELETE, KMOD_LCTRL | KMOD_LALT}}, {}},
        {"Ctrl+1 is suppressed", {{SDL_SCANCODE_1, KMOD_LCTRL}}, {}},
        // Keys that type no character.
        {"Backspace", {{SDL_SCANCODE_BACKSPACE, KMOD_NONE}}, {{0x0E, 0x08}}},
        {"Ctrl+Backspace", {{SDL_SCANCODE_BACKSPACE, KMOD_LCTRL}}, {{0x0E, 0x7F}}},
        {"Tab", {{SDL_SCANCODE_TAB, KMOD_NONE}}, {{0x0F, 0x09}}},
        {"Shift+Tab", {{SDL_SCANCODE_TAB, KMOD_LSHIFT}}, {{0x0F, 0x00}}},
        {"Ctrl+Tab", {{SDL_SCANCODE_TAB, KMOD_RCTRL}}, {{0x94, 0x00}}},
        {"Alt+Tab", {{SDL_SCANCODE_TAB, KMOD_LALT}}, {{0xA5, 0x00}}},
        {"Enter", {{SDL_SCANCODE_RETURN, KMOD_NONE}}, {{0x1C, 0x0D}}},
        {"Esc", {{SDL_SCANCODE_ESCAPE, KMOD_NONE}}, {{0x01, 0x1B}}},
        {"F8", {{SDL_SCANCODE_F8, KMOD_NONE}}, {{0x42, 0x00}}},
        {"Shift+F1", {{SDL_SCANCODE_F1, KMOD_LSHIFT}}, {{0x54, 0x00}}},
        {"F12", {{SDL_SCANCODE_F12, KMOD_NONE}}, {{0x86, 0x00}}},
        // Grey keys: E0 under any NumLock, their own codes with Ctrl and Alt.
        {"grey Left", {{SDL_SCANCODE_LEFT, KMOD_NONE}}, {{0x4B, 0xE0}}},
        {"grey Left, NumLock on", {{SDL_SCANCODE_LEFT, num}}, {{0x4B, 0xE0}}},
        {"Ctrl+grey Left", {{SDL_SCANCODE_LEFT, KMOD_LCTRL}}, {{0x73, 0xE0}}},
        {"Alt+grey Home", {{SDL_SCANCODE_HOME, KMOD_LALT}}, {{0x97, 0x00}}},
        {"grey Delete", {{SDL_SCANCODE_DELETE, KMOD_NONE}}, {{0x53, 0xE0}}},
        // Keypad: NumLock chooses cursor or digit, Shift reverses it; the digit's text is not
        // taken as a typed character.
        {"KP4, NumLock off", {{SDL_SCANCODE_KP_4, KMOD_NONE}}, {{0x4B, 0x00}}},
        {"KP4, NumLock on", {{SDL_SCANCODE_KP_4, num, "4"}}, {{0x4B, 0x34}}},
        {"Shift+KP4, NumLock on", {{SDL_SCANCODE_KP_4, num | KMOD_LSHIFT}}, {{0x4B, 0x00}}},
        {"Shift+KP4, NumLock off", {{SDL_SCANCODE_KP_4, KMOD_LSHIFT, "4"}}, {{0x4B, 0x34}}},
        {"KP., NumLock on", {{SDL_SCANCODE_KP_PERIOD, num, "."}}, {{0x53, 0x2E}}},
        {"KP5, NumLock off", {{SDL_SCANCODE_KP_5, KMOD_NONE}}, {{0x4C, 0x00}}},
        {"Ctrl+KP8", {{SDL_SCANCODE_KP_8, KMOD_LCTRL | num}}, {{0x8D, 0x00}}},
        {"KP/", {{SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, "/"}}, {{0xE0, 0x2F}}},
        {"KPEnter", {{SDL_SCANCODE_KP_ENTER, KMOD_NONE}}, {{0xE0, 0x0D}}},
        {"Ctrl+KPEnter", {{SDL_SCANCODE_KP_ENTER, KMOD_LCTRL}}, {{0xE0, 0x0A}}},
        {"KP*", {{SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, "*"}}, {{0x37, 0x2A}}},
        // Keys a US enhanced keyboard lacks, and the shift and lock keys, store nothing.
        {"NumLock", {{SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE}}, {}},
        {"left Shift", {{SDL_SCANCODE_LSHIFT, KMOD_LSHIFT}}, {}},
        {"Windows key", {{SDL_SCANCODE_LGUI, KMOD_LGUI}}, {}},
        {"Print Screen", {{SDL_SCANCODE_PRINTSCREEN, KMOD_NONE}}, {}},
        // A run of keystrokes keeps its order.
        {"a, Left, b",
         {{SDL_SCANCODE_A, 0, "a"}, {SDL_SCANCODE_LEFT, 0}, {SDL_SCANCODE_B, 0, "b"}},
         {{0x1E, 0x61}, {0x4B, 0xE0}, {0x30, 0x62}}},
    };
    for (const Case& c : cases) EXPECT_EQ(type(c.strokes), c.expected) << c.what;
}

// Alt held, keypad digits, Alt released: one key, scan code 0, the value modulo 256.
TEST(SdlKeys, AltKeypadEntryGivesOneKeyWhenAltIsReleased) {
    struct AltCase {
        std::string what;
        std::vector<SDL_Scancode> digits;
        // Lock bits that stay set throughout, including after Alt goes up.
        Uint16 locks;
        std::vector<pc::KeyPair> expected;
    };
    // Digits build a decimal number: 6 * 10 + 5 = 65 = 0x41. Entering 3 2 1 gives 321, and 321 -
    // 256 is 65 again.
    const AltCase cases[] = {
        {"Alt 6 5", {SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5}, KMOD_NONE, {{0x00, 0x41}}},
        {"Alt 6 5 with NumLock", {SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5}, KMOD_NUM, {{0x00, 0x41}}},
        {"Alt 3 2 1 wraps",
         {SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_1},
         KMOD_NONE,
         {{0x00, 0x41}}},
        {"Alt 0 stores nothing", {SDL_SCANCODE_KP_0}, KMOD_NONE, {}},
        {"Alt alone stores nothing", {}, KMOD_NONE, {}},
    };
    for (const AltCase& c : cases) {
        SdlKeyTranslator translator;
        std::vector<pc::KeyPair> keys;
        const Uint16 alt = KMOD_LALT | c.locks;
        translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_LALT, alt), keys);
        for (SDL_Scancode digit : c.digits) {
            translator.feed(key_event(SDL_KEYDOWN, digit, alt), keys);
            translator.feed(key_event(SDL_KEYUP, digit, alt), keys);
            // The entry has to survive both the digit's release and this flush; otherwise "6 5"
            // would not add up to 65.
            translator.flush(keys);
        }
        // Checked before the release, since the final comparison could not tell a pair stored too
        // early from one stored on time.
        EXPECT_TRUE(keys.empty()) << c.what << ": nothing while Alt is held";
        // The modifiers no longer include Alt, as SDL reports the state after the change. No flush
        // follows, so this feed must store the pair itself.
        translator.feed(key_event(SDL_KEYUP, SDL_SCANCODE_LALT, c.locks), keys);
        EXPECT_EQ(keys, c.expected) << c.what;
    }
}

// With both Alt keys held the entry ends when the last one goes up.
TEST(SdlKeys, AltKeypadEntryWaitsForTheLastAlt) {
    SdlKeyTranslator translator;
    std::vector<pc::KeyPair> keys;
    translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT), keys);
    translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_RALT, KMOD_LALT | KMOD_RALT), keys);
    translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_9, KMOD_LALT | KMOD_RALT), keys);
    // Right Alt is still in the modifiers, so the entry stays open. The 9 was never released,
    // which shows that its key down is what counts.
    translator.feed(key_event(SDL_KEYUP, SDL_SCANCODE_LALT, KMOD_RALT), keys);
    EXPECT_TRUE(keys.empty());
    translator.feed(key_event(SDL_KEYUP, SDL_SCANCODE_RALT, KMOD_NONE), keys);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(keys, (std::vector<pc::KeyPair>{{0x00, 0x09}}));
}

// A held key repeats as the BIOS's typematic does; a held Alt+keypad digit counts once.
TEST(SdlKeys, RepeatsTypeAgainButNotIntoAltEntry) {
    SdlKeyTranslator translator;
    std::vector<pc::KeyPair> keys;
    SDL_Event down = key_event(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, KMOD_NONE);
    translator.feed(down, keys);
    // Marks the same key down as a repeat. With no release or flush in between, both pairs must
    // come straight from the feed calls.
    down.key.repeat = 1;
    translator.feed(down, keys);
    EXPECT_EQ(keys, (std::vector<pc::KeyPair>{{0x4D, 0xE0}, {0x4D, 0xE0}}));

    // Feeding appends, so the earlier pairs are removed before the same translator is used again.
    keys.clear();
    // No key down for Alt is fed here; the Alt bit in the digit's modifiers is enough to begin the
    // entry.
    SDL_Event digit = key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_7, KMOD_LALT);
    translator.feed(digit, keys);
    digit.key.repeat = 1;
    translator.feed(digit, keys);
    translator.feed(key_event(SDL_KEYUP, SDL_SCANCODE_LALT, KMOD_NONE), keys);
    // Counting the repeat as a second digit would give 77, stored as 0x4D, instead of 7.
    EXPECT_EQ(keys, (std::vector<pc::KeyPair>{{0x00, 0x07}}));
}

}  // namespace
}  // namespace sdl
}  // namespace host
