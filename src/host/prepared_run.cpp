#include "host/prepared_run.h"

#include <cstdio>
#include <utility>

#include "io/temporary_files.h"

namespace host {

io::Output* PreparedRun::output(std::string_view option) {
    for (io::Output& output : outputs)
        if (output.name().option == option) return &output;
    return nullptr;
}

io::Result<PreparedRun> prepare_run(const Options& options) {
    io::remove_leftover_temporaries();  // what a run killed earlier left beside its outputs
    std::vector<io::NamedPath> wanted;
    for (const auto& [option, path] :
         {std::pair{"--screenshot", &options.screenshot_path},
          std::pair{"--wav", &options.wav_path}, std::pair{"--trace", &options.trace_path},
          std::pair{"--save", &options.save_path},
          std::pair{"--sign-picture", &options.sign_picture_path}}) {
        if (*path) wanted.push_back({option, **path});
    }
    // A run may edit a message file in place: --save may replace what --load read.
    for (io::NamedPath& output : wanted)
        if (output.option == "--save") output.may_replace = "--load";
    // No output may be one of the inputs.
    std::vector<io::NamedPath> inputs;
    if (options.keys_path) inputs.push_back({"--keys", *options.keys_path});
    if (options.load_path) inputs.push_back({"--load", *options.load_path});
    if (options.message_path) inputs.push_back({"quelm", *options.message_path});
    if (options.insert_path) inputs.push_back({"--insert", *options.insert_path});
    if (options.font_file_path) inputs.push_back({"--font-file", *options.font_file_path});
    std::string error;
    std::optional<std::vector<io::Output>> outputs = io::open_outputs(wanted, inputs, error);
    if (!outputs) return io::Result<PreparedRun>::failure(error);
    PreparedRun run{{}, std::move(*outputs)};
    if (options.keys_path) {
        io::Result<KeyScript> script = load_key_script(*options.keys_path);
        if (!script) return io::Result<PreparedRun>::failure(script.error());
        run.script = std::move(*script);
        // A key script's warnings (letters typed as their base letters) are said, not fatal.
        for (const std::string& warning : run.script.warnings)
            std::fprintf(stderr, "quelm: %s\n", warning.c_str());
    }
    return run;
}

}  // namespace host
