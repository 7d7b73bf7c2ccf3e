// The service's MQTT options on its command line: their table, and the options read from what
// was given.
#pragma once

#include <optional>
#include <span>

#include "io/command_line.h"
#include "io/result.h"
#include "service/mqtt/sign_bridge.h"

namespace service::mqtt {

// --mqtt URL, --mqtt-credentials FILE, --mqtt-ca FILE, --mqtt-insecure, --mqtt-prefix PREFIX,
// --mqtt-discovery-prefix PREFIX, --no-mqtt-discovery, --sign NAME, --mqtt-groups A,B,
// --mqtt-keepalive SECONDS.
std::span<const io::OptionSpec> mqtt_option_specs();

// The MQTT options given, nullopt without --mqtt (another MQTT option without it is refused).
// The sign's name is the machine's host name unless --sign names it.
io::Result<std::optional<MqttOptions>> mqtt_options_from(const io::CommandLine& given);

}  // namespace service::mqtt
