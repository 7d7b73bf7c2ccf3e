#include "service/service_main.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <vector>

#include "io/command_line.h"
#include "io/output.h"
#include "io/state_folder.h"
#include "service/mqtt/mqtt_options.h"
#include "service/mqtt_link.h"
#include "service/player.h"
#include "service/sign_queue.h"
#include "service/store.h"

namespace service {

namespace {

volatile sig_atomic_t end_signal = 0;

void on_end_signal(int number) {
    end_signal = number;
}

int run(const io::CommandLine& given, const std::string& version) {
    auto mqtt_options = mqtt::mqtt_options_from(given);
    if (!mqtt_options) {
        std::cerr << "quelmd: " << mqtt_options.error() << "\n";
        return 2;
    }
    const std::string folder = io::state_subfolder("");
    if (folder.empty()) {
        std::cerr << "quelmd: no state folder: set XDG_STATE_HOME or HOME\n";
        return 2;
    }
    PlayerOptions player_options;
    player_options.wav_folder = given.value("--wav-folder").value_or("");
    if (const auto device = given.value("--device")) player_options.device = *device;
    if (player_options.wav_folder.empty() && !player_options.device) player_options.device = "";
    try {
        Store store(folder + "/sign.db");
        Player player(player_options);
        SignQueue queue(store, player);
        std::unique_ptr<MqttLink> link;
        if (*mqtt_options) {
            auto made = MqttLink::make(**mqtt_options, queue, store, version);
            if (!made) {
                std::cerr << "quelmd: " << made.error() << "\n";
                return 2;
            }
            link = std::move(*made);
        }
        io::handle_end_signals(on_end_signal);
        queue.start();
        if (link) link->start();
        std::cerr << "quelmd: ready" << std::endl;
        while (!end_signal) ::pause();
        if (link) link->stop();
        queue.stop();
    } catch (const std::exception& error) {
        std::cerr << "quelmd: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int service_main(const std::vector<std::string>& args, const std::string& version) {
    if (!args.empty() && args[0] == "--version") {
        std::cout << "quelmd " << version << "\n";
        return 0;
    }
    std::vector<io::OptionSpec> table = {{"--wav-folder", "a folder"}, {"--device", "a device"}};
    for (const auto& spec : mqtt::mqtt_option_specs()) table.push_back(spec);
    const auto given = io::parse_command_line(args, table);
    if (!given) {
        std::cerr << "quelmd: " << given.error() << "\n";
        return 2;
    }
    return run(*given, version);
}

}  // namespace service
