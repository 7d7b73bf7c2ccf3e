#include "dom_keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "host/text/letter_fold.h"

namespace web {
namespace {

using host::Key;

// Positions whose KeyboardEvent.code is not "Key" + letter, "Digit" + digit, "F" + number or
// "Numpad" + digit.
constexpr std::array<std::pair<std::string_view, Key>, 34> kNamedCodes{{
    {"Minus", Key::kMinus},
    {"Equal", Key::kEquals},
    {"BracketLeft", Key::kLeftBracket},
    {"BracketRight", Key::kRightBracket},
    {"Semicolon", Key::kSemicolon},
    {"Quote", Key::kApostrophe},
    {"Backquote", Key::kGrave},
    {"Backslash", Key::kBackslash},
    {"IntlBackslash", Key::kNonUsBackslash},
    {"Comma", Key::kComma},
    {"Period", Key::kPeriod},
    {"Slash", Key::kSlash},
    {"Space", Key::kSpace},
    {"Enter", Key::kEnter},
    {"Backspace", Key::kBackspace},
    {"Tab", Key::kTab},
    {"Escape", Key::kEsc},
    {"Insert", Key::kInsert},
    {"Delete", Key::kDelete},
    {"Home", Key::kHome},
    {"End", Key::kEnd},
    {"PageUp", Key::kPageUp},
    {"PageDown", Key::kPageDown},
    {"ArrowUp", Key::kUp},
    {"ArrowDown", Key::kDown},
    {"ArrowLeft", Key::kLeft},
    {"ArrowRight", Key::kRight},
    {"NumpadDecimal", Key::kKpPeriod},
    {"NumpadDivide", Key::kKpSlash},
    {"NumpadMultiply", Key::kKpStar},
    {"NumpadSubtract", Key::kKpMinus},
    {"NumpadAdd", Key::kKpPlus},
    {"NumpadEnter", Key::kKpEnter},
    {"IntlRo", Key::kNonUsBackslash},  // the extra key of Brazilian and Japanese keyboards
}};

// Needs the enumerators after `first` to be consecutive: "KeyC" becomes kA + 2.
Key offset(Key first, int by) {
    return static_cast<Key>(static_cast<int>(first) + by);
}

// The number after `prefix` in `code` when it lies in lo..hi.
std::optional<int> numbered(std::string_view code, std::string_view prefix, int lo, int hi) {
    // A bare prefix must fail here, or "Numpad" would pass as 0.
    if (!code.starts_with(prefix) || code.size() == prefix.size()) return std::nullopt;
    int value = 0;
    for (const char c : code.substr(prefix.size())) {
        // Testing `value` before it grows keeps long digit strings from overflowing: "F1234" stops
        // at 123. Refusing non-digits lets "NumpadAdd" go on to the table.
        if (c < '0' || c > '9' || value > hi) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Catches what the loop lets through on its last digit, such as 13 from "F13".
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

bool single_printable(std::string_view text) {
    return text.size() == 1 && text[0] >= 0x20 && text[0] <= 0x7E;
}

}  // namespace

std::optional<Key> key_from_dom_code(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return offset(Key::kA, code[3] - 'A');
    // The condition tests for presence, not value, so "Digit0" matches although its number is 0.
    if (const auto digit = numbered(code, "Digit", 0, 9)) return offset(Key::kDigit0, *digit);
    if (const auto digit = numbered(code, "Numpad", 0, 9)) return offset(Key::kKp0, *digit);
    if (const auto number = numbered(code, "F", 1, 12)) return offset(Key::kF1, *number - 1);
    for (const auto& [name, key] : kNamedCodes) {
        if (name == code) return key;
    }
    return std::nullopt;
}

std::optional<Key> key_of_event(std::string_view code, std::string_view key) {
    if (!code.empty()) return key_from_dom_code(code);
    // No position (a phone's on-screen keyboard, the page's touch keys): the US key that types
    // the character, or the key named as KeyboardEvent.code names it ("Backspace", "F2").
    if (single_printable(key)) {
        const auto typed = host::key_for_char(key[0]);
        return typed ? std::optional(typed->first) : std::nullopt;
    }
    return key_from_dom_code(key);
}

std::optional<pc::KeyPair> DomKeyTranslator::key_down(const DomKeyEvent& event) {
    const std::optional<Key> key = key_of_event(event.code, event.key);
    if (!key) return std::nullopt;
    if (event.mods.alt && !event.alt_graph && host::keypad_digit(*key)) {
        if (!event.repeat) alt_entry_.press_digit(*host::keypad_digit(*key));
        return std::nullopt;
    }
    if (host::types_own_character(*key) &&
        ((!event.mods.ctrl && !event.mods.alt) || event.alt_graph)) {
        // The layout's character on the key's own scan code; what is no ASCII character (a dead
        // key, a letter with an accent) the editor could not take.
        if (!single_printable(event.key)) return std::nullopt;
        return pc::KeyPair{host::scan_code(*key), static_cast<std::uint8_t>(event.key[0])};
    }
    return host::bios_key(*key, event.mods, event.locks);
}

std::vector<pc::KeyPair> DomKeyTranslator::base_letter_keys(const DomKeyEvent& event,
                                                            std::string& note) const {
    const std::optional<Key> key = key_from_dom_code(event.code);
    const bool typing = key && host::types_own_character(*key) &&
                        ((!event.mods.ctrl && !event.mods.alt) || event.alt_graph);
    // Named keys ("Dead", "Shift") are ASCII words; a character beyond ASCII is the one typed.
    const bool beyond_ascii = std::any_of(event.key.begin(), event.key.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80;
    });
    if (!typing || !beyond_ascii) return {};
    const host::FoldedText folded = host::fold_text(event.key);
    note = host::describe_folding(folded);
    std::vector<pc::KeyPair> keys;
    for (const char c : folded.typed)
        keys.push_back({host::scan_code(*key), static_cast<std::uint8_t>(c)});
    return keys;
}

std::optional<pc::KeyPair> DomKeyTranslator::key_up(std::string_view code, bool alt_held) {
    // While the other Alt is down the entry stays open.
    if ((code == "AltLeft" || code == "AltRight") && !alt_held && alt_entry_.active())
        return alt_entry_.release_alt();
    return std::nullopt;
}

}  // namespace web
