/*
 * Holds the table of MQTT command-line options and turns a parsed command line into MqttOptions.
 * Without --mqtt the result is a success holding nullopt, which tells the caller to run without a
 * broker. The checks here are about the command line itself, such as number ranges and empty
 * lists; the URL, names, prefixes and credentials file are checked later by bridge_settings.
 */
#include "service/mqtt/mqtt_options.h"

#include <unistd.h>

#include <array>
#include <sstream>

namespace service::mqtt {

namespace {

// The table serves two uses: mqtt_option_specs() hands it out, and mqtt_options_from() walks it to
// refuse options given without --mqtt. A new entry is therefore covered by that refusal, but its
// value must still be read below.
constexpr std::array kSpecs = {
    io::OptionSpec{"--mqtt", "a broker URL (mqtt:// or mqtts://)"},
    io::OptionSpec{"--mqtt-credentials", "a file of username= and password= (mode 0600)"},
    io::OptionSpec{"--mqtt-ca", "a CA certificate file (PEM)"},
    io::OptionSpec{"--mqtt-insecure"},
    io::OptionSpec{"--mqtt-prefix", "a topic prefix"},
    io::OptionSpec{"--mqtt-discovery-prefix", "a topic prefix"},
    io::OptionSpec{"--no-mqtt-discovery"},
    io::OptionSpec{"--sign", "the sign's name"},
    io::OptionSpec{"--mqtt-groups", "group names, separated by commas"},
    io::OptionSpec{"--mqtt-keepalive", "seconds from 5 to 3600"},
};

std::string host_name() {
    // gethostname may leave a truncated name without a terminator. The buffer starts zeroed and
    // its last byte is not offered, so the string always ends.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "sign";
    return name;
}

}  // namespace

std::span<const io::OptionSpec> mqtt_option_specs() {
    return kSpecs;
}

io::Result<std::optional<MqttOptions>> mqtt_options_from(const io::CommandLine& given) {
    using R = io::Result<std::optional<MqttOptions>>;
    const auto url = given.value("--mqtt");
    if (!url) {
        // --sign is the exception and may be given without a broker.
        for (const auto& spec : kSpecs)
            if (spec.name != "--sign" && given.has(spec.name))
                return R::failure(std::string(spec.name) + ": needs --mqtt URL");
        return std::optional<MqttOptions>();
    }
    MqttOptions options;
    options.url = *url;
    options.credentials_file = given.value("--mqtt-credentials").value_or("");
    options.ca_file = given.value("--mqtt-ca").value_or("");
    options.verify_tls = !given.has("--mqtt-insecure");
    // MqttOptions already holds the default prefix, so passing it back keeps that default in one
    // place.
    options.prefix = given.value("--mqtt-prefix").value_or(options.prefix);
    options.discovery_prefix =
        given.value("--mqtt-discovery-prefix").value_or(options.discovery_prefix);
    options.discovery = !given.has("--no-mqtt-discovery");
    options.sign = given.value("--sign").value_or(host_name());
    if (const auto keepalive = given.value("--mqtt-keepalive")) {
        // Four digits at most keep stoi within range. Anything that is not a number becomes 0,
        // which the range check below refuses with the same message as 4 or 9999.
        const bool digits = !keepalive->empty() && keepalive->size() <= 4 &&
                            keepalive->find_first_not_of("0123456789") == std::string::npos;
        options.keepalive_s = digits ? std::stoi(*keepalive) : 0;
        if (options.keepalive_s < 5 || options.keepalive_s > 3600)
            return R::failure("--mqtt-keepalive: must be a number of seconds from 5 to 3600");
    }
    if (const auto groups = given.value("--mqtt-groups")) {
        std::stringstream list(*groups);
        for (std::string group; std::getline(list, group, ',');) options.groups.push_back(group);
        // getline yields no empty last item: "a," gives just "a", so the trailing comma needs its
        // own test. An empty value gives no groups and is caught first, before back() would read
        // an empty string. In "a,,b" the empty name stays in the list and goes to the name check
        // in bridge_settings.
        if (options.groups.empty() || groups->back() == ',')
            return R::failure("--mqtt-groups: a group name is empty");
    }
    return std::optional<MqttOptions>(options);
}

}  // namespace service::mqtt
