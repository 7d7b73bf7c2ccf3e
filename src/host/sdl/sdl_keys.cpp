#include "host/sdl/sdl_keys.h"

#include <cstring>

#include "host/text/letter_fold.h"

namespace host::sdl {

Modifiers modifiers_of(Uint16 mod) {
    return {.shift = (mod & KMOD_SHIFT) != 0,
            .ctrl = (mod & KMOD_CTRL) != 0,
            .alt = (mod & (KMOD_ALT | KMOD_MODE)) != 0};
}

namespace {

Locks locks_of(Uint16 mod) {
    return {.num_lock = (mod & KMOD_NUM) != 0, .caps_lock = (mod & KMOD_CAPS) != 0};
}

void append(std::optional<pc::KeyPair> key, std::vector<pc::KeyPair>& keys) {
    if (key) keys.push_back(*key);
}

}  // namespace

void SdlKeyTranslator::feed(const SDL_Event& event, std::vector<pc::KeyPair>& keys) {
    switch (event.type) {
        case SDL_KEYDOWN:
            key_down(event.key, keys);
            break;
        case SDL_KEYUP: {
            const SDL_Scancode code = event.key.keysym.scancode;
            // Alt+keypad entry ends when no Alt is held any more.
            if ((code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_RALT) &&
                (event.key.keysym.mod & KMOD_ALT) == 0 && alt_entry_.active())
                append(alt_entry_.release_alt(), keys);
            break;
        }
        case SDL_TEXTINPUT:
            text(event.text.text, keys);
            break;
        default:
            break;
    }
}

void SdlKeyTranslator::key_down(const SDL_KeyboardEvent& event, std::vector<pc::KeyPair>& keys) {
    flush(keys);  // a key that got no text before the next one never will
    const std::optional<Key> key = key_from_hid_usage(event.keysym.scancode);
    if (!key) return;  // shift and lock keys, and keys a US 101/102-key keyboard lacks
    const Uint16 mod = event.keysym.mod;
    const Modifiers mods = modifiers_of(mod);
    const Locks locks = locks_of(mod);
    if (mods.alt && keypad_digit(*key)) {
        if (!event.repeat) alt_entry_.press_digit(*keypad_digit(*key));
        return;
    }
    if (types_own_character(*key) && !mods.ctrl) {
        const bool right_alt_only = (mod & (KMOD_RALT | KMOD_MODE)) && !(mod & KMOD_LALT);
        if (!mods.alt || right_alt_only) {
            pending_ = Pending{*key, mods, locks, mods.alt};
            return;
        }
    }
    append(bios_key(*key, mods, locks), keys);
}

void SdlKeyTranslator::text(const char* utf8, std::vector<pc::KeyPair>& keys) {
    const bool ascii = std::strlen(utf8) == 1 && utf8[0] >= 0x20 && utf8[0] <= 0x7E;
    if (!pending_ && ascii) return;  // text of a key that is not a typing key (the keypad's digits)
    if (!ascii) {
        // A letter no font has is typed as its base letter(s), and said so: on the key that
        // typed it, or where an input method sent it, on the keys of the US layout.
        const FoldedText folded = fold_text(utf8);
        for (const char c : folded.typed) {
            const std::uint8_t scan =
                pending_ ? scan_code(pending_->key) : scan_code(key_for_char(c)->first);
            keys.push_back({scan, static_cast<std::uint8_t>(c)});
        }
        note_ = describe_folding(folded);
        pending_.reset();
        return;
    }
    const Pending pending = *pending_;
    pending_.reset();
    const char typed = utf8[0];
    if (pending.right_alt) {
        // The right Alt typed the key's own character: it is an Alt key, not AltGr.
        Modifiers without_alt = pending.mods;
        without_alt.alt = false;
        const std::optional<pc::KeyPair> own = bios_key(pending.key, without_alt, pending.locks);
        if (own && own->chr == static_cast<std::uint8_t>(typed)) {
            append(bios_key(pending.key, pending.mods, pending.locks), keys);
            return;
        }
    }
    keys.push_back({scan_code(pending.key), static_cast<std::uint8_t>(typed)});
}

void SdlKeyTranslator::flush(std::vector<pc::KeyPair>& keys) {
    if (!pending_) return;
    // No text: a dead key (which types nothing yet), or the right Alt as a plain Alt.
    if (pending_->right_alt) append(bios_key(pending_->key, pending_->mods, pending_->locks), keys);
    pending_.reset();
}

}  // namespace host::sdl
