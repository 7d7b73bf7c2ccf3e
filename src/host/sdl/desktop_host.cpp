#include "host/sdl/desktop_host.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/start_inserts.h"
#include "host/message/editor_message.h"
#include "host/message/message_keeper.h"
#include "host/message/picture_file.h"
#include "host/playback/card_player.h"
#include "host/prepared_run.h"
#include "host/recordings/wav_recorder.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/desktop_session.h"
#include "host/sdl/desktop_window.h"
#include "host/sdl/display_loss.h"
#include "host/sdl/end_signals.h"
#include "host/sdl/output_device.h"
#include "io/output.h"
#include "io/quiet_stderr.h"
#include "shell/editor_shell.h"

namespace host::sdl {
namespace {

void complain(const std::string& message) {
    std::cerr << "quelm: " << message << "\n";
}

// QUELM_DESKTOP_STATS=1 prints figures for measurement (bench/desktop_measure.sh) on stderr.
// While a block plays the output's wake event ends a wait at the block's end; the timeout only
// keeps the window drawn.
constexpr int kLongestPlayWaitMs = 50;

bool stats_wanted() {
    const char* value = std::getenv("QUELM_DESKTOP_STATS");
    return value && *value && std::string(value) != "0";
}

void print_stats(const DesktopSession& session, const playback::CardPlayer* player,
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
        const playback::TransferStats s = *player->last_stats();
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

// SDL with the window's hints, on a display that shows it; false (said) when there is none.
bool start_video() {
    // The window framebuffer without GL: a fraction of the memory and start-up time of SDL's
    // GL path on machines without a GPU (the environment variable still overrides it).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // Closing the window is the session's to decide (it may ask first); SDL_QUIT is left to
    // signals.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The video drivers SDL tries print their own complaints (Wayland's about XDG_RUNTIME_DIR
    // when there is no display); what went wrong is said below, in our words.
    int init = 0;
    {
        const io::QuietStderr quiet;
        init = SDL_Init(SDL_INIT_VIDEO);
    }
    if (init != 0) {
        complain(std::string("cannot open a window: ") + SDL_GetError() +
                 "\n       (no display? quelm --headless runs the editor without one; see --help)");
        return false;
    }
    if (shows_on_screen(SDL_GetCurrentVideoDriver())) return true;
    SDL_Quit();
    const char* display = std::getenv("DISPLAY");
    complain(std::string("no display to open a window on (") +
             (display && *display ? "cannot reach DISPLAY '" + std::string(display) + "'"
                                  : std::string("DISPLAY and WAYLAND_DISPLAY are not set")) +
             ")\n       quelm --headless runs the editor without one; see --help");
    return false;
}

// SDL's audio drivers that play somewhere, but `failed`.
std::string other_drivers(const std::string& failed) {
    std::string names;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string name = SDL_GetAudioDriver(i);
        if (name == failed || name == "dummy" || name == "disk") continue;
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

// The card and the bell share the output; without one the terminal says how to get sound (the
// window then tries the output again now and then, and picks up a sound server that starts).
bool open_audio(const Options& options, AudioOutput& audio) {
    std::string error;
    const bool have_audio = audio.open(pc::kDspPowerOnRateHz, error);
    if (!have_audio && options.sound_card_base) {
        const std::string others = other_drivers(audio.failed_driver());
        complain("no sound output (" + error +
                 "): start a sound server (PulseAudio or PipeWire) and quelm picks it up" +
                 (others.empty() || audio.failed_driver().empty()
                      ? std::string()
                      : ", or start quelm with another driver of SDL's in SDL_AUDIODRIVER (" +
                            others + ")"));
    }
    return have_audio;
}

// The editor in the open window until it ends; the exit status.
// `audio_left` tells whether the sound device was left open to the end of the process.
int run_in_window(const Options& options, DesktopWindow& window, MessageKeeper& keeper,
                  const std::optional<message::Message>& start_message,
                  const std::string& start_note, PreparedRun& run,
                  std::chrono::system_clock::time_point started, bool& audio_left) {
    prefer_server_output(options.output_device.value_or(""));
    AudioOutput audio(output_choice(options));
    const bool have_audio = open_audio(options, audio);
    WavRecorder wav;
    std::string error;
    if (io::Output* output = run.output("--wav"); output && !wav.record_to(*output, error)) {
        complain(error);
        return 1;
    }
    playback::CardPlayer player(audio, options.data_segment, kLongestPlayWaitMs);
    if (options.wav_path) player.record_to(&wav);
    // The card is there with or without an output: F8 without one ends as a transfer that lost
    // its output, and the session opens the output when it can.
    const bool card = options.sound_card_base.has_value();
    DesktopSession session(window, card ? &audio : nullptr, card ? &player : nullptr, keeper,
                           options.data_segment);
    session.type_script(std::move(run.script));
    player.set_waiter(&session);
    HistoryKeys history_keys(session, options.data_segment, session);
    StartMessageLoader keys(history_keys, options.data_segment, start_message);
    if (!start_note.empty()) session.show_note(start_note);
    if (!have_audio && card)
        session.show_note("no sound output: start a sound server and quelm picks it up");

    pc::HostLinks links;
    links.keys = &keys;
    links.bell = &session;
    if (card) {
        links.audio = &player;
        links.pacer = &player;
    }
    pc::PcConfig config;
    config.sound_card_base = options.sound_card_base;
    pc::Pc pc(config, links);
    // Every end the program can see keeps the message in the recovery copy and writes the
    // recording: the program's exit, the window closed, a signal, the display lost.
    int status = 0;
    const auto keep_all = [&] {
        std::string why;
        if (!keeper.keep_now(read_message(pc, options.data_segment), why)) {
            complain(why);
            status = 1;
        }
        if (io::Output* output = run.output("--wav"); output && !wav.save(*output, why)) {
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
    // Closing the device waits on the sound server for nothing: it is left to the process's end.
    audio_left = audio.leave_for_exit();
    if (stats_wanted()) print_stats(session, card ? &player : nullptr, started);
    keep_all();
    return status;
}

}  // namespace

int run_desktop(const Options& options) {
    const auto started = std::chrono::system_clock::now();
    // The message to start with, the key script and the outputs are read and opened before any
    // window opens.
    // The window takes its message file as FILE; --load gives it a picture to start with (quelm
    // refuses any other file for it before the window is started).
    std::optional<message::Message> loaded;
    if (options.load_path) {
        const io::Result<message::Message> picture = read_message_or_picture(*options.load_path);
        if (!picture) {
            complain(picture.error());
            return 2;
        }
        loaded = *picture;
    }
    MessageKeeper keeper(options.message_path, MessageKeeper::default_recovery_folder());
    io::Result<MessageKeeper::Start> start = keeper.start();
    if (!start) {
        complain(start.error());
        return 2;
    }
    std::optional<message::Message>& start_message = start->message;
    const std::string& start_note = start->note;
    if (loaded) {
        // The picture would take the place of a recovered message, and its recovery copy
        // after it: that message is not put aside unseen.
        if (keeper.recovered()) {
            complain(
                "--load: a message left unsaved by the last session waits in the recovery "
                "copy (" +
                MessageKeeper::default_recovery_folder() +
                "); start quelm without --load to get it back, then save or erase it");
            return 2;
        }
        start_message = loaded;
    }
    const io::Result<std::vector<std::string>> inserted =
        put_in_start_inserts(options, start_message);
    if (!inserted) {
        complain(inserted.error());
        return 2;
    }
    for (const std::string& warning : *inserted) complain(warning);
    io::Result<PreparedRun> run = prepare_run(options);
    if (!run) {
        complain(run.error());
        return 2;
    }
    if (!start_video()) return 2;
    watch_end_signals();
    int status = 2;
    bool audio_left = false;
    {
        DesktopWindow window;
        std::string error, scale_note;
        if (window.open(options.scale, !options.no_aspect, options.fullscreen, error, scale_note)) {
            // What the start found ("recovered the unsaved message ...") is said once the
            // window shows it.
            if (!start_note.empty()) complain(start_note);
            if (!scale_note.empty()) complain(scale_note);
            const std::string notes = start_note.empty() || scale_note.empty()
                                          ? start_note + scale_note
                                          : start_note + "; " + scale_note;
            status = run_in_window(options, window, keeper, start_message, notes, *run, started,
                                   audio_left);
        } else {
            complain("cannot open a window: " + error +
                     "\n       (quelm --headless runs the editor without one; see --help)");
        }
    }
    // A device left open ends with the process; SDL's audio is not shut down around it. Nor is
    // its video: SDL closes its second X connection (the one its event wait is woken through)
    // after putting back Xlib's default error handler, and a wake-up sent as the window went
    // away then ends the program with a BadWindow error and status 1. The connections close
    // with the process, which ends now.
    if (!audio_left) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    run->outputs.clear();  // an output not committed leaves no temporary file, also before a signal
    if (const int signal = end_signal()) end_by_signal(signal);
    return status;
}

}  // namespace host::sdl
