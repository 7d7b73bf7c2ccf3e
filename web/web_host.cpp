// The web host: runs the editor on the virtual PC in the browser. The page's modules
// (page/editor.js) gives it the outside world: keyboard events, a WebAudio output, a canvas. The
// editor's command loop blocks on the keyboard as it does everywhere; here a blocking wait suspends
// the program (Asyncify) and gives the browser back its event loop until a key or a timer wakes it.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cursor_keys.h"
#include "data_area.h"
#include "dom_keys.h"
#include "host/history/history_keys.h"
#include "host/keys/host_key.h"
#include "host/message/editor_message.h"
#include "host/playback/card_player.h"
#include "host/playback/output.h"
#include "host/playback/progress_strip.h"
#include "host/recordings/screenshot.h"
#include "host/text/letter_fold.h"
#include "host/text/message_text.h"
#include "message/message_file.h"
#include "page_event.h"
#include "pc/pc.h"
#include "picture_load.h"
#include "shell/editor_shell.h"

// What the page's script provides; each forwards to the page object (page/editor.js).
// clang-format off
EM_ASYNC_JS(void, js_wait, (double timeout_ms), {
    await Module.quelmPage.wait(timeout_ms);
});
EM_JS(int, js_take_event, (void* event, bool take_load), {
    return Module.quelmPage.takeEvent(event, take_load);
});
EM_JS(void, js_copy_load_text, (char* text, int size), {
    Module.quelmPage.copyLoadText(text, size);
});
EM_JS(void, js_load_done, (const char* error), {
    Module.quelmPage.loadDone(error ? UTF8ToString(error) : null);
});
EM_JS(void, js_copy_paste_text, (char* text, int size), {
    Module.quelmPage.copyPasteText(text, size);
});
EM_JS(void, js_note, (const char* text), { Module.quelmPage.setNote(UTF8ToString(text)); });
EM_JS(void, js_store_message, (const char* text), {
    Module.quelmPage.storeMessage(UTF8ToString(text));
});
EM_JS(void, js_present, (const void* rgba, int top, int bottom, const void* strip_rgba,
                        int strip_height), {
    Module.quelmPage.present(rgba, top, bottom, strip_rgba, strip_height);
});
EM_JS(void, js_ready, (), { Module.quelmPage.editorReady(); });
EM_JS(void, js_editor_starting, (), { Module.quelmPage.editorStarting(); });
EM_JS(void, js_program_ended, (), { Module.quelmPage.programEnded(); });
EM_JS(void, js_bell, (), { Module.quelmPage.audio.bell(); });
EM_JS(void, js_audio_queue, (const std::uint8_t* samples, int count, int rate_hz, int block), {
    Module.quelmPage.audio.queue(HEAPU8.subarray(samples, samples + count), rate_hz, block);
});
EM_JS(double, js_audio_heard, (), { return Module.quelmPage.audio.heard(); });
EM_JS(void, js_audio_halt, (), { Module.quelmPage.audio.halt(); });
EM_JS(void, js_key_handled, (double handled_ms, double presented_ms), {
    Module.quelmPage.keyHandled(handled_ms, presented_ms);
});
// clang-format on

namespace web {
namespace {

constexpr int kLongestPollWait_ms = 20;    // the page stays lively while a block plays
constexpr double kFrameInterval_ms = 100;  // presents while a transfer plays

// The card's output through the page's WebAudio (page/audio.js): each block is one buffer, started
// where the previous one ends. The page counts a block as heard a little ahead of the speaker, so
// that the next block is queued before this one ends and none follows a gap. It cannot wake the
// editor: the card player polls it.
class WebAudioOutput final : public host::playback::Output {
  public:
    bool open(unsigned rate_hz) override {
        rate_hz_ = rate_hz;
        return true;
    }
    unsigned rate_hz() const override { return rate_hz_; }
    bool lost() override { return false; }
    std::uint64_t queue(std::span<const std::uint8_t> samples, int block) override {
        block_start_ = taken();  // the page forgets the block before
        block_length_ = samples.size();
        js_audio_queue(samples.data(), static_cast<int>(samples.size()), static_cast<int>(rate_hz_),
                       block);
        return block_start_;
    }
    std::uint64_t taken() override {
        if (block_length_ == 0) return block_start_;
        const double heard = std::max(js_audio_heard(), 0.0);
        return block_start_ + std::min(block_length_, static_cast<std::uint64_t>(heard));
    }
    void drop_queued() override {
        block_start_ = taken();
        block_length_ = 0;
        js_audio_halt();
    }
    void ramp_to_silence() override {}  // a buffer ends at silence
    void wake_when_taken(std::uint64_t, bool) override {}

  private:
    unsigned rate_hz_ = 0;
    std::uint64_t block_start_ = 0;  // the page's current block, in the stream of all queued
    std::uint64_t block_length_ = 0;
};

// The keys, the picture, the bell and the record of every sample played; the card player waits
// here while a block plays.
class WebSession final : public host::HostKeySource,
                         public host::HistoryKeys::Host,
                         public pc::AudioSink,
                         public pc::BellSink,
                         public host::playback::Waiter {
  public:
    explicit WebSession(host::playback::CardPlayer& player) : player_(player) {}
    void start(pc::Pc& pc) {
        pc_ = &pc;
        presented_page_ = -1;  // a new PC's picture is drawn whole
    }
    double now_ms() override { return emscripten_get_now(); }

    // Keys come whenever the user types them.
    pc::KeyDue next_key_due() const override { return {std::nullopt, true}; }

    // Hands over the keys typed since the last call. When the program waits for a key (at the
    // top of its command loop, in a prompt or on the help page), waits for one. Here, and only
    // here, a message is put in (never during a transfer, which reads the message as it goes);
    // a prompt still takes the next key.
    void take_due_host_keys(pc::Pc& pc, bool waiting, std::vector<host::HostKey>& keys) override {
        if (waiting) {
            player_.end_transfer();  // the strip says how it ended
            take_events(pc, true);
            while (keys_.empty()) {
                // A keystroke's redraw: the editor's handling of it, then the present.
                const double before_present_ms = emscripten_get_now();
                present(pc);
                if (key_taken_ms_) {
                    js_key_handled(before_present_ms - *key_taken_ms_,
                                   emscripten_get_now() - before_present_ms);
                    key_taken_ms_.reset();
                }
                store_message(pc);
                if (!ready_) {
                    ready_ = true;
                    js_ready();
                }
                js_wait(-1);
                take_events(pc, true);
            }
        } else {
            take_events(pc);
        }
        keys.insert(keys.end(), keys_.begin(), keys_.end());
        keys_.clear();
    }

    std::string message_text() const {
        return pc_ ? message::format_message(host::read_message(*pc_, kDefaultDataSegment)) : "";
    }
    // What the glyph reader reads in the message: what the page's copy puts on the clipboard.
    std::string glyph_text() const {
        return pc_ ? host::message_text(host::read_message(*pc_, kDefaultDataSegment)) : "";
    }

    // Undo, redo and paste say what they did in the page's note.
    void note(const std::string& words) override { js_note(words.c_str()); }
    double now_s(const pc::Pc&) override { return emscripten_get_now() / 1000; }

    // What the page's touch keys read to move the cursor to a tapped column.
    const DataArea* data_area() const {
        return pc_ ? &data_area_at(pc_->memory(), kDefaultDataSegment) : nullptr;
    }
    int shown_page() const { return pc_ ? pc_->video().shown_page() : 0; }

    void write(std::span<const std::uint8_t> samples, unsigned) override {
        played_.insert(played_.end(), samples.begin(), samples.end());
    }

    void bell() override { js_bell(); }

    const std::vector<std::uint8_t>& played() const { return played_; }

    // The page on display as colour indexes, row by row.
    const std::vector<std::uint8_t>& screen() {
        if (!pc_) {
            screen_.assign(static_cast<std::size_t>(pc::kScreenWidth) * pc::kScreenHeight, 0);
            return screen_;
        }
        const pc::Page& page = pc_->video().page(pc_->video().shown_page());
        screen_.resize(page.size());
        std::transform(page.begin(), page.end(), screen_.begin(), [](pc::Pixel p) {
            return static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) & 0x0F);
        });
        return screen_;
    }

    // Draws what changed since the last present, as the desktop window does: the rows the video
    // BIOS marked dirty on the page on display (all of it when another page came into view or
    // the PC is new), and the strip when it differs.
    void present(pc::Pc& pc) {
        pc_ = &pc;
        pc::VideoBios& video = pc.video();
        const int shown = video.shown_page();
        pc::DirtyRows dirty = video.take_dirty_rows(shown);
        video.take_dirty_rows(1 - shown);  // a page coming into view is drawn whole anyway
        if (shown != presented_page_) dirty.fill(true);
        presented_page_ = shown;
        const pc::Page& page = video.page(shown);
        picture_rgba_.resize(page.size());
        int top = pc::kScreenHeight, bottom = 0;
        for (int y = 0; y < pc::kScreenHeight; ++y) {
            if (!dirty[y]) continue;
            top = std::min(top, y);
            bottom = y + 1;
            const std::size_t row = static_cast<std::size_t>(y) * pc::kScreenWidth;
            for (std::size_t i = row; i < row + pc::kScreenWidth; ++i)
                picture_rgba_[i] = kRgbaOfColour[static_cast<std::uint8_t>(page[i]) & 0x0F];
        }
        std::vector<std::uint8_t> strip = player_.strip();
        const bool strip_changed = strip != presented_strip_;
        if (strip_changed) {
            strip_rgba_.resize(strip.size());
            std::transform(strip.begin(), strip.end(), strip_rgba_.begin(),
                           [](std::uint8_t c) { return kRgbaOfColour[c & 0x0F]; });
            presented_strip_ = std::move(strip);
        }
        if (top < bottom || strip_changed)
            js_present(picture_rgba_.data(), top, bottom,
                       strip_changed ? strip_rgba_.data() : nullptr, host::playback::kStripHeight);
        last_present_ms_ = emscripten_get_now();
    }

  private:
    // The EGA colours as canvas pixels (bytes R, G, B, A in memory).
    static constexpr std::array<std::uint32_t, 16> kRgbaOfColour = [] {
        std::array<std::uint32_t, 16> rgba{};
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            const host::Rgb& c = host::kEgaPalette[i];
            rgba[i] = 0xFF000000u | std::uint32_t{c.b} << 16 | std::uint32_t{c.g} << 8 | c.r;
        }
        return rgba;
    }();

    // Keeps the message in the browser's storage whenever it changed.
    void store_message(const pc::Pc& pc) {
        std::string text = message::format_message(host::read_message(pc, kDefaultDataSegment));
        if (text == stored_message_) return;
        js_store_message(text.c_str());
        stored_message_ = std::move(text);
    }

    void load(pc::Pc& pc, std::size_t length) {
        std::string text(length, '\0');
        js_copy_load_text(text.data(), static_cast<int>(text.size()));
        auto parsed = message::parse_message(text);
        if (const auto* bad = std::get_if<message::FormatError>(&parsed)) {
            const std::string error = std::to_string(bad->line) + ":" +
                                      std::to_string(bad->column) + ": " + bad->expected;
            js_load_done(error.c_str());
            return;
        }
        host::load_message(pc, kDefaultDataSegment, std::get<message::Message>(parsed));
        js_load_done(nullptr);
    }

    // Takes the page's events in order, the keys into keys_; a message to load only when
    // `take_load` (it then waits, with what follows it, until the program next waits for a key).
    void take_events(pc::Pc& pc, bool take_load = false) {
        PageEvent event{};
        while (js_take_event(&event, take_load)) {
            std::vector<host::HostKey> typed;
            if (event.type == kEventLoad) {
                load(pc, static_cast<std::size_t>(event.flags));
            } else if (event.type == kEventPaste) {
                // The page's paste event: Ctrl+V (which the editor drops) with the text.
                std::string text(static_cast<std::size_t>(event.flags), '\0');
                js_copy_paste_text(text.data(), static_cast<int>(text.size()));
                typed.push_back({*host::bios_key(host::Key::kV, {.ctrl = true}, {}),
                                 host::HostCommand::kPaste, std::move(text)});
            } else if (event.type == kEventPicture) {
                load_page_picture(pc, event.flags != 0);
            } else if (event.type == kEventKeyDown) {
                const DomKeyEvent key_event{
                    .code = event.code,
                    .key = event.key,
                    .mods = {.shift = (event.flags & kFlagShift) != 0,
                             .ctrl = (event.flags & kFlagCtrl) != 0,
                             .alt = (event.flags & kFlagAlt) != 0},
                    .locks = {.num_lock = (event.flags & kFlagNumLock) != 0,
                              .caps_lock = (event.flags & kFlagCapsLock) != 0},
                    .alt_graph = (event.flags & kFlagAltGraph) != 0,
                    .repeat = (event.flags & kFlagRepeat) != 0};
                if (const std::optional<pc::KeyPair> key = translator_.key_down(key_event)) {
                    // Undo and redo; paste and copy come as the page's clipboard events.
                    const std::optional<host::Key> pressed = key_from_dom_code(event.code);
                    const host::HostCommand command =
                        pressed ? host::host_command(*pressed, key_event.mods)
                                : host::HostCommand::kNone;
                    const bool undo_or_redo =
                        command == host::HostCommand::kUndo || command == host::HostCommand::kRedo;
                    typed.push_back({*key, undo_or_redo ? command : host::HostCommand::kNone, {}});
                } else {
                    std::string words;
                    for (const pc::KeyPair base : translator_.base_letter_keys(key_event, words))
                        typed.push_back({base, host::HostCommand::kNone, {}});
                    if (!words.empty()) js_note(words.c_str());
                }
            } else if (event.type == kEventKeyUp) {
                if (const auto key = translator_.key_up(event.code, (event.flags & kFlagAlt) != 0))
                    typed.push_back({*key, host::HostCommand::kNone, {}});
            }
            for (host::HostKey& key : typed) {
                player_.forget_outcome();  // the strip said how the transfer ended until this key
                keys_.push_back(std::move(key));
                if (!key_taken_ms_) key_taken_ms_ = emscripten_get_now();
            }
        }
    }

    // Gives the browser its event loop for up to `timeout_ms` (less when a key comes).
    void wait(pc::Pc& pc, int timeout_ms) override {
        if (emscripten_get_now() - last_present_ms_ >= kFrameInterval_ms) present(pc);
        js_wait(timeout_ms);
        take_events(pc);
    }

    pc::Pc* pc_ = nullptr;
    DomKeyTranslator translator_;
    std::vector<host::HostKey> keys_;  // typed, not yet handed to the PC
    bool ready_ = false;
    std::optional<double> key_taken_ms_;
    double last_present_ms_ = 0;

    host::playback::CardPlayer& player_;
    std::string stored_message_;
    std::vector<std::uint8_t> played_;
    std::vector<std::uint8_t> screen_;
    int presented_page_ = -1;  // the page on display at the last present; -1 before one
    std::vector<std::uint32_t> picture_rgba_;
    std::vector<std::uint8_t> presented_strip_;
    std::vector<std::uint32_t> strip_rgba_;
};

WebAudioOutput audio_output;
host::playback::CardPlayer player(audio_output, kDefaultDataSegment, kLongestPollWait_ms);
WebSession session(player);

}  // namespace
}  // namespace web

// What the page reads while the editor waits; none of these runs the editor.
extern "C" {

EMSCRIPTEN_KEEPALIVE const std::uint8_t* quelm_screen() {
    return web::session.screen().data();
}
EMSCRIPTEN_KEEPALIVE int quelm_played_size() {
    return static_cast<int>(web::session.played().size());
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quelm_played() {
    return web::session.played().data();
}
// The cursor's column and the page on display (0 the editor, 1 the help).
EMSCRIPTEN_KEEPALIVE int quelm_cursor() {
    const DataArea* d = web::session.data_area();
    return d ? d->NEW_CURSOR : 0;
}
EMSCRIPTEN_KEEPALIVE int quelm_shown_page() {
    return web::session.shown_page();
}
// The keys that bring the cursor to the character holding `column`, by the editor's own cursor
// moves, as JSON: [{"key": "Tab", "shift": true}, ...] ([] when it is there or the PC is off).
EMSCRIPTEN_KEEPALIVE const char* quelm_cursor_keys(int column) {
    static std::string json;
    json = "[";
    if (const DataArea* d = web::session.data_area()) {
        for (const CursorMove move : web::cursor_keys(*d, column)) {
            const web::MoveKey key = web::move_key(move);
            if (json.size() > 1) json += ", ";
            json += std::string("{\"key\": \"") + key.key +
                    "\", \"shift\": " + (key.shift ? "true" : "false") + "}";
        }
    }
    json += "]";
    return json.c_str();
}
// The numbers of the page's events and flags and the layout of an event (page_event.h), as JSON.
EMSCRIPTEN_KEEPALIVE const char* quelm_page_numbers() {
    static const std::string json = web::page_numbers_json();
    return json.c_str();
}
// The message file's text of the message the editor holds (NUL-terminated).
EMSCRIPTEN_KEEPALIVE const char* quelm_message() {
    static std::string text;
    text = web::session.message_text();
    return text.c_str();
}
// What the phone's text entry types for a character the fonts lack: the page writes the character
// (UTF-8) into the buffer, and the fold gives its base letters ("" when it has none) and the
// note that says what was typed or skipped.
constexpr std::size_t kFoldBufferSize = 64;
char fold_buffer[kFoldBufferSize];
std::string folded_typed, folded_note;
EMSCRIPTEN_KEEPALIVE char* quelm_fold_buffer() {
    return fold_buffer;
}
EMSCRIPTEN_KEEPALIVE const char* quelm_fold() {
    const host::FoldedText folded = host::fold_text(std::string_view(fold_buffer));
    folded_typed = folded.typed;
    folded_note = host::describe_folding(folded);
    return folded_typed.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* quelm_fold_note() {
    return folded_note.c_str();
}
// The message's text as the glyph reader reads it (NUL-terminated): what copying copies.
EMSCRIPTEN_KEEPALIVE const char* quelm_text() {
    static std::string text;
    text = web::session.glyph_text();
    return text.c_str();
}
}

int main() {
    pc::HostLinks links;
    web::player.set_waiter(&web::session);
    web::player.record_to(&web::session);
    links.pacer = &web::player;
    links.audio = &web::player;
    links.bell = &web::session;
    // The editor runs again after each exit, as a PC that is switched on again.
    for (;;) {
        // Each run of the editor has its own undo history.
        host::HistoryKeys history_keys(web::session, kDefaultDataSegment, web::session);
        links.keys = &history_keys;
        auto pc = std::make_unique<pc::Pc>(pc::PcConfig{}, links);
        web::session.start(*pc);
        js_editor_starting();  // the page hands over the message kept in its storage
        run_program(*pc, kDefaultDataSegment);
        js_program_ended();
        web::session.present(*pc);
        // The next key starts the editor afresh.
        std::vector<pc::KeyPair> keys;
        while (keys.empty()) web::session.take_due_keys(*pc, true, keys);
    }
}
