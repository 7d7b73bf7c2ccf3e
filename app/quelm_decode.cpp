// quelm-decode: reads a recording of a transfer, a stream or a live audio input, and shows
// what the sign would display.
#include <optional>
#include <string>
#include <vector>

#include "io/command_line.h"
#include "io/output.h"
#include "io/temporary_files.h"
#include "receiver/decode_input.h"
#include "receiver/end_signal.h"
#include "receiver/listen.h"
#include "receiver/options.h"
#include "receiver/outputs.h"
#include "receiver/say.h"

int main(int argc, char** argv) {
    receiver::Options options;
    if (const int status = receiver::parse(argc, argv, options); status >= 0) return status;
    if (options.list_devices) return receiver::list_devices();
    // SIGTERM, SIGINT and SIGHUP end the reading; a closed pipe is a write error to report.
    io::handle_end_signals(receiver::end_reading);
    io::remove_leftover_temporaries();  // what a run killed earlier left beside its outputs
    // The output files are opened before anything is decoded, so that a path that cannot be
    // written (or is the recording) is found first.
    std::vector<io::NamedPath> wanted;
    if (options.save_path) wanted.push_back({"--save", *options.save_path});
    if (options.sign_picture_path) wanted.push_back({"--sign-picture", *options.sign_picture_path});
    if (options.plot_path) wanted.push_back({"--plot", *options.plot_path});
    std::optional<std::vector<io::Output>> outputs;
    receiver::Outputs save;
    save.animate = options.animate;
    if (!wanted.empty()) {
        std::vector<io::NamedPath> inputs;
        if (!options.files.empty()) inputs.push_back({"recording", options.files[0]});
        std::string error;
        outputs = io::open_outputs(wanted, inputs, error);
        if (!outputs) return receiver::usage_error(error);
        for (io::Output& output : *outputs) {
            const std::string& option = output.name().option;
            (option == "--save"   ? save.save
             : option == "--plot" ? save.plot
                                  : save.sign_picture) = &output;
        }
    }
    if (options.listen) return receiver::listen(options, save);
    return receiver::decode_input(options, save);
}
