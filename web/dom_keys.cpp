#include "dom_keys.h"

#include <array>
#include <utility>

namespace web {
namespace {

using host::Key;

// Positions whose KeyboardEvent.code is not "Key" + letter, "Digit" + digit, "F" + number or
// "Numpad" + digit.
constexpr std::array<std::pair<std::string_view, Key>, 34> kNamedCodes{{
    {"Minus", Key::Minus},
    {"Equal", Key::Equals},
    {"BracketLeft", Key::LeftBracket},
    {"BracketRight", Key::RightBracket},
    {"Semicolon", Key::Semicolon},
    {"Quote", Key::Apostrophe},
    {"Backquote", Key::Grave},
    {"Backslash", Key::Backslash},
    {"IntlBackslash", Key::NonUsBackslash},
    {"Comma", Key::Comma},
    {"Period", Key::Period},
    {"Slash", Key::Slash},
    {"Space", Key::Space},
    {"Enter", Key::Enter},
    {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},
    {"Escape", Key::Esc},
    {"Insert", Key::Insert},
    {"Delete", Key::Delete},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"NumpadDecimal", Key::KpPeriod},
    {"NumpadDivide", Key::KpSlash},
    {"NumpadMultiply", Key::KpStar},
    {"NumpadSubtract", Key::KpMinus},
    {"NumpadAdd", Key::KpPlus},
    {"NumpadEnter", Key::KpEnter},
    {"IntlRo", Key::NonUsBackslash},  // the extra key of Brazilian and Japanese keyboards
}};

Key offset(Key first, int by) {
    return static_cast<Key>(static_cast<int>(first) + by);
}

// The number after `prefix` in `code` when it lies in lo..hi.
std::optional<int> numbered(std::string_view code, std::string_view prefix, int lo, int hi) {
    if (!code.starts_with(prefix) || code.size() == prefix.size()) return std::nullopt;
    int value = 0;
    for (const char c : code.substr(prefix.size())) {
        if (c < '0' || c > '9' || value > hi) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

bool single_printable(std::string_view text) {
    return text.size() == 1 && text[0] >= 0x20 && text[0] <= 0x7E;
}

}  // namespace

std::optional<Key> key_from_dom_code(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return offset(Key::A, code[3] - 'A');
    if (const auto digit = numbered(code, "Digit", 0, 9)) return offset(Key::Digit0, *digit);
    if (const auto digit = numbered(code, "Numpad", 0, 9)) return offset(Key::Kp0, *digit);
    if (const auto number = numbered(code, "F", 1, 12)) return offset(Key::F1, *number - 1);
    for (const auto& [name, key] : kNamedCodes) {
        if (name == code) return key;
    }
    return std::nullopt;
}

std::optional<host::BiosKey> DomKeyTranslator::key_down(const DomKeyEvent& event) {
    const std::optional<Key> key = key_from_dom_code(event.code);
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
        return host::BiosKey{host::scan_code(*key), static_cast<std::uint8_t>(event.key[0])};
    }
    return host::bios_key(*key, event.mods, event.locks);
}

std::optional<host::BiosKey> DomKeyTranslator::key_up(std::string_view code, bool alt_held) {
    if ((code == "AltLeft" || code == "AltRight") && !alt_held && alt_entry_.active())
        return alt_entry_.release_alt();
    return std::nullopt;
}

}  // namespace web
