#include "host/headless/headless_host.h"

#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "host/headless/play_watch.h"
#include "host/headless/start_inserts.h"
#include "host/history/history_keys.h"
#include "host/keys/key_script.h"
#include "host/keys/script_keys.h"
#include "host/message/editor_message.h"
#include "host/message/picture_file.h"
#include "host/prepared_run.h"
#include "host/recordings/screenshot.h"
#include "host/recordings/sign_picture_output.h"
#include "host/recordings/trace_recorder.h"
#include "host/recordings/wav_recorder.h"
#include "io/output.h"
#include "io/temporary_files.h"
#include "shell/editor_shell.h"

namespace host {

namespace {

// How long one wait may last while a block plays (the output's wake ends it sooner).
constexpr int kLongestPlayWaitMs = 100;

void complain(const std::string& message) {
    std::cerr << "quelm: " << message << "\n";
}

// Writes the outputs asked for, in order, until one fails.
bool save_outputs(PreparedRun& run, const pc::Pc& pc, WavRecorder& wav, const TraceRecorder& trace,
                  std::uint16_t data_segment, bool animate, std::string& error) {
    bool saved = true;
    if (io::Output* output = run.output("--screenshot"))
        saved = save_screenshot(pc.video(), *output, error);
    if (io::Output* output = run.output("--wav"); saved && output) saved = wav.save(*output, error);
    if (io::Output* output = run.output("--trace"); saved && output)
        saved = trace.save(*output, error);
    if (io::Output* output = run.output("--save"); saved && output)
        saved = save_message_file(*output, read_message(pc, data_segment), error);
    if (io::Output* output = run.output("--sign-picture"); saved && output)
        saved = save_sign_picture(*output, read_message(pc, data_segment), animate, error);
    return saved;
}

}  // namespace

int run_headless(const Options& options, HeadlessAudio* audio) {
    // Everything that can be wrong is found before anything runs.
    io::handle_signals_for_outputs();
    io::Result<PreparedRun> run = prepare_run(options);
    if (!run) {
        complain(run.error());
        return 2;
    }
    // Every output is written to its temporary file first and put in place only once all are:
    // when one fails, none is replaced.
    for (io::Output& output : run->outputs) output.hold_until_all_done();
    std::optional<message::Message> start_message;
    if (options.load_path) {
        const io::Result<message::Message> loaded = read_message_or_picture(*options.load_path);
        if (!loaded) {
            complain(loaded.error());
            return 2;
        }
        start_message = *loaded;
    }
    // Put in at the first wait for a key with the start message: known now, and so is whether
    // the inserts fit.
    const io::Result<std::vector<std::string>> inserted =
        put_in_start_inserts(options, start_message);
    if (!inserted) {
        complain(inserted.error());
        return 2;
    }
    for (const std::string& warning : *inserted) complain(warning);
    // With --play the samples go out through the audio output as the window plays them, and
    // the virtual clock follows what it has taken; the recording gets the same samples.
    std::string error;
    if (audio && !audio->start(error)) {
        complain("--play: no sound output to play through (" + error + ")");
        return 1;
    }

    ScriptKeySource script_keys(std::move(run->script));
    HistoryKeys::Host quiet_host;  // the bell in the trace tells a refused undo
    HistoryKeys history_keys(script_keys, options.data_segment, quiet_host);
    StartMessageLoader loader(history_keys, options.data_segment, start_message);
    WavRecorder wav;
    if (io::Output* output = run->output("--wav"); output && !wav.record_to(*output, error)) {
        complain(error);
        return 1;
    }
    TraceRecorder trace;
    std::optional<playback::CardPlayer> player;
    std::optional<ProgressWaiter> progress;
    std::optional<TransferOutcomes> outcomes;
    pc::HostLinks links;
    links.keys = &loader;
    links.audio = options.wav_path ? &wav : nullptr;
    if (audio) {
        player.emplace(audio->output(), options.data_segment, kLongestPlayWaitMs);
        progress.emplace(*audio, *player);
        player->set_waiter(&*progress);
        if (options.wav_path) player->record_to(&wav);
        outcomes.emplace(loader, *player);
        links.keys = &*outcomes;
        links.audio = &*player;
        links.pacer = &*player;
    }
    links.trace = options.trace_path ? &trace : nullptr;
    pc::PcConfig config;
    config.sound_card_base = options.sound_card_base;
    pc::Pc pc(config, links);
    try {
        run_program(pc, options.data_segment);
    } catch (const pc::PowerOff&) {
        // The script has no more keys: the run ends here.
    }
    if (audio) {
        outcomes->finish();
        audio->finish(player->output_lost());  // the last sample heard
        progress->clear();
    }
    if (!save_outputs(*run, pc, wav, trace, options.data_segment, options.animate, error) ||
        !io::put_all_in_place(run->outputs, error)) {
        complain(error);
        return 1;
    }
    for (const io::Output& output : run->outputs)
        if (!output.warning().empty()) complain(output.warning());
    if (outcomes) {
        const std::vector<std::string> failures = outcomes->failures();
        for (const std::string& failure : failures) complain(failure);
        if (!failures.empty()) return 1;
    }
    return 0;
}

}  // namespace host
