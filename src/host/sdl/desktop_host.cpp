#include "host/sdl/desktop_host.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/sdl/audio_output.h"
#include "host/sdl/card_player.h"
#include "host/sdl/desktop_session.h"
#include "host/sdl/desktop_window.h"
#include "host/sdl/display_loss.h"
#include "host/sdl/end_signals.h"
#include "host/message/editor_message.h"
#include "host/headless/headless_host.h"
#include "host/keys/key_script.h"
#include "host/message/message_keeper.h"
#include "host/recordings/wav_recorder.h"
#include "io/output.h"
#include "io/temporary_files.h"
#include "shell/editor_shell.h"

namespace host::desktop {
namespace {

void complain(const std::string& message) {
    std::cerr << "quelm: " << message << "\n";
}

// QUELM_DESKTOP_STATS=1 prints figures for measurement (bench/desktop_measure.sh) on stderr.
bool stats_wanted() {
    const char* value = std::getenv("QUELM_DESKTOP_STATS");
    return value && *value && std::string(value) != "0";
}

void print_stats(const DesktopSession& session, const CardPlayer* player,
                 std::chrono::system_clock::time_point started) {
    using std::chrono::duration;
    if (const auto first = session.first_frame()) {
        std::cerr << "quelm-stats: first-frame-realtime-ns "
                  << std::chrono::duration_cast<std::chrono::nanoseconds>(first->time_since_epoch())
                         .count()
                  << "\nquelm-stats: first-frame-after-start-ms "
                  << duration<double, std::milli>(*first - started).count() << "\n";
    }
    if (player && player->last_stats()) {
        const TransferStats s = *player->last_stats();
        std::cerr << "quelm-stats: transfer-blocks " << s.blocks
                  << "\nquelm-stats: transfer-samples " << s.samples
                  << "\nquelm-stats: transfer-audio-s " << s.audio_s
                  << "\nquelm-stats: transfer-wall-s " << s.wall_s << "\n";
    }
}

// SDL falls back to drivers that draw nowhere when there is no display; they count only when
// asked for by name.
bool shows_on_screen(const char* driver) {
    const std::string name = driver ? driver : "";
    if (name != "offscreen" && name != "dummy" && name != "evdev") return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && name == asked;
}

}  // namespace

int run_desktop(const Options& options) {
    const auto started = std::chrono::system_clock::now();
    // The message to start with and the key script are read before any window opens.
    // What a run killed earlier left beside its outputs goes first.
    io::remove_leftover_temporaries();
    MessageKeeper keeper(options.message_path, MessageKeeper::default_recovery_folder());
    std::string start_error, start_note;
    const auto start_message = keeper.start(start_error, start_note);
    if (!start_message) {
        complain(start_error);
        return 2;
    }
    if (!start_note.empty()) complain(start_note);
    KeyScript script;
    if (options.keys_path) {
        std::string error;
        if (!load_key_script(*options.keys_path, script, error)) {
            complain(error);
            return 2;
        }
    }
    // The recording's output is opened now, so that a path that cannot be written is found
    // before the session rather than after it.
    std::vector<io::NamedPath> wanted;
    if (options.wav_path) wanted.push_back({"--wav", *options.wav_path});
    std::string open_error;
    std::vector<io::NamedPath> inputs;
    if (options.keys_path) inputs.push_back({"--keys", *options.keys_path});
    if (options.message_path) inputs.push_back({"", *options.message_path});
    std::optional<std::vector<io::Output>> outputs = io::open_outputs(wanted, inputs, open_error);
    if (!outputs) {
        complain(open_error);
        return 2;
    }
    // The window framebuffer without GL: a fraction of the memory and start-up time of SDL's
    // GL path on machines without a GPU (the environment variable still overrides it).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // Closing the window is the session's to decide (it may ask first); SDL_QUIT is left to
    // signals.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        complain(std::string("cannot open a window: ") + SDL_GetError() +
                 "\n       (no display? quelm --headless runs the editor without one; see --help)");
        return 2;
    }
    if (!shows_on_screen(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        const char* display = std::getenv("DISPLAY");
        complain(std::string("no display to open a window on (") +
                 (display && *display ? "cannot reach DISPLAY '" + std::string(display) + "'"
                                      : std::string("DISPLAY and WAYLAND_DISPLAY are not set")) +
                 ")\n       quelm --headless runs the editor without one; see --help");
        return 2;
    }
    watch_end_signals();

    int status = 0;
    bool audio_left = false;
    {
        DesktopWindow window;
        std::string error;
        if (!window.open(options.scale, !options.no_aspect, options.fullscreen, error)) {
            complain("cannot open a window: " + error +
                     "\n       (quelm --headless runs the editor without one; see --help)");
            SDL_Quit();
            return 2;
        }
        // The card and the bell share the default output; without one the card is absent.
        AudioOutput audio;
        const bool have_audio = audio.open(pc::kDspPowerOnRateHz, error);
        if (!have_audio && options.sound_card_base) {
            complain("no sound output (" + error +
                     "): F8 cannot send; start a sound server (PulseAudio or PipeWire) or pick "
                     "one with SDL_AUDIODRIVER, e.g. alsa, then start quelm again");
        }
        WavRecorder wav;
        if (options.wav_path && !wav.record_to(outputs->front(), error)) {
            complain(error);
            SDL_Quit();
            return 1;
        }
        CardPlayer player(audio, options.wav_path ? &wav : nullptr, options.data_segment);
        DesktopSession session(window, have_audio ? &audio : nullptr,
                               have_audio ? &player : nullptr, keeper, options.data_segment);
        session.type_script(std::move(script));
        player.set_waiter(&session);
        StartMessageLoader keys(session, options.data_segment, *start_message);
        if (!start_note.empty()) session.show_note(start_note);
        if (!have_audio && options.sound_card_base)
            session.show_note("no sound output: start a sound server and restart quelm");

        pc::HostLinks links;
        links.keys = &keys;
        links.bell = &session;
        if (have_audio) {
            links.audio = &player;
            links.pacer = &player;
        }
        pc::PcConfig config;
        config.sound_card_base = have_audio ? options.sound_card_base : std::nullopt;
        pc::Pc pc(config, links);
        // Every end the program can see keeps the message in the recovery copy and writes the
        // recording: the program's exit, the window closed, a signal, the display lost.
        const auto keep_all = [&] {
            std::string why;
            if (!keeper.keep_now(read_message(pc, options.data_segment), why)) {
                complain(why);
                status = 1;
            }
            if (options.wav_path && !wav.save(outputs->front(), why)) {
                complain(why);
                status = 1;
            }
        };
        on_display_lost(keep_all);
        SDL_StartTextInput();
        try {
            status = run_program(pc, options.data_segment);
        } catch (const pc::PowerOff&) {
            // The window was closed or a signal came.
        }
        audio_left = audio.leave_for_exit();
        if (stats_wanted()) print_stats(session, have_audio ? &player : nullptr, started);
        keep_all();
    }
    // A device left open ends with the process; SDL's audio is not shut down around it.
    if (audio_left)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    else
        SDL_Quit();
    outputs.reset();  // an output not committed leaves no temporary file, also before a signal
    if (const int signal = end_signal()) end_by_signal(signal);
    return status;
}

}  // namespace host::desktop
