/*
 * Fills in options from a settings file after the command line has been read. Each line is
 * stripped of its comment, split at the equals sign and handed to apply_setting, which leaves
 * alone what the command line already gave. The first bad line ends the reading with an error, and
 * as the options are passed by value the caller's copy stays as it was.
 */
#include "host/config_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "io/input.h"
#include "io/words.h"

namespace host {
namespace {

constexpr std::size_t kMaxConfigBytes = 64 * 1024;

bool absolute_folder(const char* path) {
    // False for an unset variable (null), an empty one and a relative path.
    return path && path[0] == '/';
}

std::string trimmed(const std::string& text) {
    // The carriage return is included so that files with CRLF line ends work; getline removes only
    // the line feed.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A setting the command line did not give, from `value`; why it is wrong, or nullopt.
std::optional<std::string> apply_setting(const std::string& key, const std::string& value,
                                         const Options& given, Options& o) {
    if (key == "scale") {
        // A scale of 0 means the command line gave none. When it gave one, the file's value is
        // skipped without being checked.
        if (given.scale != 0) return std::nullopt;
        return set_option_value("--scale", value, o);
    }
    if (key == "aspect") {
        if (value != "on" && value != "off")
            return "aspect takes on (the 4:3 shape) or off (square pixels), not " +
                   io::quoted_token(value);
        // Unlike the others, the value is checked even when --no-aspect was given; the flag then
        // keeps the aspect off whatever the file says.
        if (!given.no_aspect) o.no_aspect = value == "off";
        return std::nullopt;
    }
    if (key == "output-device") {
        if (given.output_device) return std::nullopt;
        return set_option_value("--output-device", value, o);
    }
    if (key == "level") {
        if (given.level_db) return std::nullopt;
        return set_option_value("--level", value, o);
    }
    return "unknown setting " + io::quoted_token(key) +
           " (the file takes scale, aspect, output-device and level)";
}

}  // namespace

std::string config_file_path() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); absolute_folder(xdg))
        return std::string(xdg) + "/quelm/quelm.conf";
    if (const char* home = std::getenv("HOME"); absolute_folder(home))
        return std::string(home) + "/.config/quelm/quelm.conf";
    return "";
}

io::Result<Options> apply_config_file(Options options, const std::string& path) {
    if (path.empty()) return options;
    struct stat info {};
    // Only a missing file counts as no settings. Other failures, such as a folder without access,
    // go on to the read below.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) return options;
    const io::Result<std::string> text = io::read_regular_file(path, kMaxConfigBytes);
    if (!text) return io::Result<Options>::failure("settings file: " + text.error());
    // Kept apart from `options`, which changes as lines are applied. Comparing with this copy lets
    // a later line override an earlier one for the same key.
    const Options given = options;
    std::istringstream lines(*text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Cut before the split, so a value cannot contain `#`. The line number still counts
        // comments and blank lines.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = trimmed(line);
        if (line.empty()) continue;
        const auto where = [&] {
            return io::escaped_text(path) + ":" + std::to_string(number) + ": ";
        };
        // The first equals sign splits the line, so a value may contain more: `a = b=c` has the
        // value `b=c`.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            return io::Result<Options>::failure(where() + "expected `key = value`, not " +
                                                io::quoted_token(line));
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (std::optional<std::string> why = apply_setting(key, value, given, options))
            return io::Result<Options>::failure(where() + *why);
    }
    return options;
}

}  // namespace host
