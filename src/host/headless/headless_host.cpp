#include "host/headless/headless_host.h"

#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "host/history/history_keys.h"
#include "host/message/editor_message.h"
#include "host/prepared_run.h"
#include "host/keys/key_script.h"
#include "host/recordings/screenshot.h"
#include "host/keys/script_keys.h"
#include "host/recordings/trace_recorder.h"
#include "host/recordings/wav_recorder.h"
#include "io/output.h"
#include "shell/editor_shell.h"

namespace host {

namespace {

void complain(const std::string& message) {
    std::cerr << "quelm: " << message << "\n";
}

// Writes the outputs asked for, in order, until one fails.
bool save_outputs(PreparedRun& run, const pc::Pc& pc, const WavRecorder& wav,
                  const TraceRecorder& trace, std::uint16_t data_segment, std::string& error) {
    bool saved = true;
    if (io::Output* output = run.output("--screenshot"))
        saved = save_screenshot(pc.video(), *output, error);
    if (io::Output* output = run.output("--wav"); saved && output) saved = wav.save(*output, error);
    if (io::Output* output = run.output("--trace"); saved && output)
        saved = trace.save(*output, error);
    if (io::Output* output = run.output("--save"); saved && output)
        saved = save_message_file(*output, read_message(pc, data_segment), error);
    return saved;
}

}  // namespace

int run_headless(const Options& options) {
    // Everything that can be wrong is found before anything runs.
    io::handle_signals_for_outputs();
    io::Result<PreparedRun> run = prepare_run(options);
    if (!run) {
        complain(run.error());
        return 2;
    }
    std::optional<message::Message> start_message;
    if (options.load_path) {
        const io::Result<message::Message> loaded = read_message_file(*options.load_path);
        if (!loaded) {
            complain(loaded.error());
            return 2;
        }
        start_message = *loaded;
    }

    ScriptKeySource script_keys(std::move(run->script));
    HistoryKeys::Host quiet_host;  // the bell in the trace tells a refused undo
    HistoryKeys history_keys(script_keys, options.data_segment, quiet_host);
    StartMessageLoader keys(history_keys, options.data_segment, start_message);
    WavRecorder wav;
    TraceRecorder trace;
    pc::HostLinks links;
    links.keys = &keys;
    links.audio = options.wav_path ? &wav : nullptr;
    links.trace = options.trace_path ? &trace : nullptr;
    pc::PcConfig config;
    config.sound_card_base = options.sound_card_base;
    pc::Pc pc(config, links);
    try {
        run_program(pc, options.data_segment);
    } catch (const pc::PowerOff&) {
        // The script has no more keys: the run ends here.
    }
    std::string error;
    if (!save_outputs(*run, pc, wav, trace, options.data_segment, error)) {
        complain(error);
        return 1;
    }
    return 0;
}

}  // namespace host
