// Key to frame in the window: an SDL key event through the key translator, the editor's command
// loop step (the message field blanked, the key dispatched, the view redrawn) and the present
// of what changed up to the window surface update, at scale 1 and 3. Keys alternate between a
// glyph typed at column 0 and Backspace taking it away. Needs a display (bench/run starts Xvfb).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_area.h"
#include "host/playback/progress_strip.h"
#include "host/sdl/desktop_window.h"
#include "host/sdl/sdl_keys.h"
#include "pc/pc.h"
#include "screen/message_field.h"
#include "shell/editor_shell.h"

namespace {

SDL_Event key_down(SDL_Scancode scancode, SDL_Keycode sym, Uint32 window) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = window;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    return event;
}

SDL_Event text_input(const char* text, Uint32 window) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    return event;
}

void BM_KeyToFrameInTheWindow(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);  // as quelm
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("needs a display");
        return;
    }
    {
        host::sdl::DesktopWindow window;
        std::string error, note;
        if (!window.open(scale, true, false, error, note)) {
            state.SkipWithError(("no window: " + error).c_str());
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        pc::Pc pc{pc::PcConfig{}, pc::HostLinks{}};
        DataArea& d = load_data_area(pc.memory(), kDefaultDataSegment);
        Editor e{pc, d, kDefaultDataSegment};
        pc.video_set_mode(pc::kModeEga640x350);
        HOME(e);
        // As the session presents: the strip drawn for each frame, blank without a transfer.
        window.present(pc.video(), host::playback::draw_progress_strip(std::nullopt));
        host::sdl::SdlKeyTranslator translator;
        std::vector<pc::KeyPair> keys;
        const Uint32 id = window.id();
        const SDL_Event glyph[] = {key_down(SDL_SCANCODE_W, SDLK_w, id), text_input("w", id)};
        const SDL_Event backspace[] = {key_down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, id)};
        bool typed = false;
        for (auto _ : state) {
            keys.clear();
            if (typed) {
                for (const SDL_Event& event : backspace) translator.feed(event, keys);
            } else {
                for (const SDL_Event& event : glyph) translator.feed(event, keys);
            }
            translator.flush(keys);
            for (const pc::KeyPair key : keys) pc.press_key(key);
            const pc::KeyPair key = pc.keyboard_read();
            WRITE_MESSAGE(e, CLEAR_MSG);
            dispatch_key(e, key.scan, key.chr);
            window.present(pc.video(), host::playback::draw_progress_strip(std::nullopt));
            typed = !typed;
        }
        state.counters["frames"] = static_cast<double>(window.frames());
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_KeyToFrameInTheWindow)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
