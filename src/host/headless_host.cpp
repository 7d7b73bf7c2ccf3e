/*
 * Runs the program without a window, from a key script to its output files. Output paths, script
 * and start message are checked before the PC is built; the keys then pass from the script through
 * the start-message loader into the PC. The run ends when the program returns or PowerOff is
 * thrown, and the files asked for are written after that. The exit code is 0 on success and 2 for
 * a problem reported on standard error.
 */
#include "host/headless_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/atomic_file.h"
#include "host/editor_message.h"
#include "host/key_script.h"
#include "host/screenshot.h"
#include "host/script_keys.h"
#include "host/trace_recorder.h"
#include "host/wav_recorder.h"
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

// Fills `script` only once the whole text has parsed; on failure it returns false with `error` set
// and leaves `script` as it was. A path of "-" reads standard input to its end.
bool load_key_script(const std::string& path, KeyScript& script, std::string& error) {
    std::string text;
    if (path == "-") {
        std::ostringstream in;
        in << std::cin.rdbuf();
        text = in.str();
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            error = "--keys: cannot read '" + path + "': " + std::strerror(errno);
            return false;
        }
        std::ostringstream in;
        in << file.rdbuf();
        text = in.str();
    }
    auto parsed = parse_key_script(text);
    if (auto* bad = std::get_if<ScriptError>(&parsed)) {
        error = "key script '" + (path == "-" ? std::string("standard input") : path) +
                "': " + bad->message;
        return false;
    }
    script = std::move(std::get<KeyScript>(parsed));
    return true;
}

int run_headless(const Options& options) {
    // Everything that can be wrong is found before anything runs.
    for (const auto* output :
         {&options.screenshot_path, &options.wav_path, &options.trace_path, &options.save_path}) {
        if (*output) {
            if (std::string problem = output_path_problem(**output); !problem.empty()) {
                complain(problem);
                return 2;
            }
        }
    }
    // Without a key path the script stays empty, and the run goes ahead with no scripted keys.
    KeyScript script;
    if (options.keys_path) {
        std::string error;
        if (!load_key_script(*options.keys_path, script, error)) {
            complain(error);
            return 2;
        }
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
    TraceRecorder trace;
    SilentBell bell;
    pc::HostLinks links;
    links.keys = &keys;
    // A recorder is linked only when its file was asked for.
    links.audio = options.wav_path ? &wav : nullptr;
    links.trace = options.trace_path ? &trace : nullptr;
    links.bell = &bell;
    pc::PcConfig config;
    config.sound_card_base = options.sound_card_base;
    // Declared outside the try, so that the screen and the message can still be read after
    // PowerOff has unwound run_program.
    pc::Pc pc(config, links);
    try {
        run_program(pc, options.data_segment);
    } catch (const pc::PowerOff&) {
        // The script has no more keys: the run ends here.
    }

    std::string error;
    // Carries the first failure along: once a save has failed the later ones are skipped, so
    // `error` keeps the message of the one that failed. Files written before it stay on disk.
    bool saved = true;
    if (options.screenshot_path)
        saved = save_screenshot(pc.video(), *options.screenshot_path, error);
    if (saved && options.wav_path) saved = wav.save(*options.wav_path, error);
    if (saved && options.trace_path) saved = trace.save(*options.trace_path, error);
    if (saved && options.save_path)
        saved =
            save_message_file(*options.save_path, read_message(pc, options.data_segment), error);
    if (!saved) {
        complain(error);
        return 2;
    }
    return 0;
}

}  // namespace host
