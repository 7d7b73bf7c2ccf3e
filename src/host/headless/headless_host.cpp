#include "host/headless/headless_host.h"

#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "host/message/editor_message.h"
#include "host/keys/key_script.h"
#include "host/recordings/screenshot.h"
#include "host/keys/script_keys.h"
#include "host/recordings/trace_recorder.h"
#include "host/recordings/wav_recorder.h"
#include "io/input.h"
#include "io/output.h"
#include "io/temporary_files.h"
#include "shell/editor_shell.h"

namespace host {

namespace {

void complain(const std::string& message) {
    std::cerr << "quelm: " << message << "\n";
}

// The headless bell only shows in the trace.
class SilentBell : public pc::BellSink {
  public:
    void bell() override {}
};

}  // namespace

bool load_key_script(const std::string& path, KeyScript& script, std::string& error) {
    std::string text;
    if (!io::read_input({"--keys", path}, kMaxKeyScriptBytes, text, error)) return false;
    auto parsed = parse_key_script(text);
    if (auto* bad = std::get_if<ScriptError>(&parsed)) {
        error = "key script " + io::file_words({"--keys", path}, false) + ": " + bad->message;
        return false;
    }
    script = std::move(std::get<KeyScript>(parsed));
    return true;
}

int run_headless(const Options& options) {
    // Everything that can be wrong is found before anything runs: the outputs are opened (each
    // regular file as a temporary file beside it) and the script read.
    io::handle_signals_for_outputs();
    io::remove_leftover_temporaries();  // what a run killed earlier left beside its outputs
    std::vector<io::NamedPath> wanted;
    std::vector<io::NamedPath> inputs;
    for (const auto& [option, path] :
         {std::pair{"--screenshot", &options.screenshot_path},
          std::pair{"--wav", &options.wav_path}, std::pair{"--trace", &options.trace_path},
          std::pair{"--save", &options.save_path}}) {
        if (*path) wanted.push_back({option, **path});
    }
    // A run may edit a message file in place: --save may replace what --load read.
    if (options.save_path) wanted.back().may_replace = "--load";
    if (options.keys_path) inputs.push_back({"--keys", *options.keys_path});
    if (options.load_path) inputs.push_back({"--load", *options.load_path});
    std::string error;
    std::optional<std::vector<io::Output>> outputs = io::open_outputs(wanted, inputs, error);
    if (!outputs) {
        complain(error);
        return 2;
    }
    // Every output is written to its temporary file first and put in place only once all are:
    // when one fails, none is replaced.
    for (io::Output& output : *outputs) output.hold_until_all_done();
    auto output_for = [&](std::string_view option) -> io::Output* {
        for (io::Output& output : *outputs)
            if (output.name().option == option) return &output;
        return nullptr;
    };
    KeyScript script;
    if (options.keys_path && !load_key_script(*options.keys_path, script, error)) {
        complain(error);
        return 2;
    }

    std::optional<message::Message> start_message;
    if (options.load_path) {
        std::string error;
        start_message = read_message_file(*options.load_path, error);
        if (!start_message) {
            complain(error);
            return 2;
        }
    }

    ScriptKeySource script_keys(std::move(script));
    StartMessageLoader keys(script_keys, options.data_segment, start_message);
    WavRecorder wav;
    if (io::Output* output = output_for("--wav"); output && !wav.record_to(*output, error)) {
        complain(error);
        return 1;
    }
    TraceRecorder trace;
    SilentBell bell;
    pc::HostLinks links;
    links.keys = &keys;
    links.audio = options.wav_path ? &wav : nullptr;
    links.trace = options.trace_path ? &trace : nullptr;
    links.bell = &bell;
    pc::PcConfig config;
    config.sound_card_base = options.sound_card_base;
    pc::Pc pc(config, links);
    try {
        run_program(pc, options.data_segment);
    } catch (const pc::PowerOff&) {
        // The script has no more keys: the run ends here.
    }

    bool saved = true;
    if (io::Output* output = output_for("--screenshot"))
        saved = save_screenshot(pc.video(), *output, error);
    if (io::Output* output = output_for("--wav"); saved && output) saved = wav.save(*output, error);
    if (io::Output* output = output_for("--trace"); saved && output)
        saved = trace.save(*output, error);
    if (io::Output* output = output_for("--save"); saved && output)
        saved = save_message_file(*output, read_message(pc, options.data_segment), error);
    if (!saved || !io::put_all_in_place(*outputs, error)) {
        complain(error);
        return 1;
    }
    for (const io::Output& output : *outputs)
        if (!output.warning().empty()) complain(output.warning());
    return 0;
}

}  // namespace host
