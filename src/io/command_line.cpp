/*
 * Splits program arguments into options and operands, guided by a table of known options. The
 * parser stops at the first mistake and returns its wording as a failure. Options are stored under
 * the table's name even when given by alias, so find and value must be asked for that name.
 */
#include "io/command_line.h"

#include <algorithm>

#include "io/words.h"

namespace io {
namespace {

const OptionSpec* spec_of(std::span<const OptionSpec> table, std::string_view name) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const OptionSpec& spec) {
        return spec.name == name || (!spec.alias.empty() && spec.alias == name);
    });
    return found == table.end() ? nullptr : &*found;
}

// A lone "-" is an operand.
bool is_option(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

// The pointer leads into options and holds only while that list is unchanged.
const GivenOption* CommandLine::find(std::string_view name) const {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const GivenOption& given) { return given.name == name; });
    return found == options.end() ? nullptr : &*found;
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
    const GivenOption* given = find(name);
    if (!given) return std::nullopt;
    return given->value;
}

Result<CommandLine> parse_command_line(std::span<const std::string> args,
                                       std::span<const OptionSpec> table) {
    const auto refuse = [](std::string why) {
        return Result<CommandLine>::failure(std::move(why));
    };
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Everything after "--" is an operand, even with a leading dash.
            line.operands.insert(line.operands.end(), args.begin() + i + 1, args.end());
            break;
        }
        if (!is_option(arg)) {
            line.operands.push_back(arg);
            continue;
        }
        // Only the first "=" splits, so --a=b=c has the value "b=c". Without one, substr takes the
        // whole argument.
        const std::size_t eq = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, eq);
        const OptionSpec* spec = spec_of(table, name);
        if (!spec) return refuse("unknown option " + quoted_token(name));
        // Compares table names, so an option and its alias together count as twice.
        if (line.has(spec->name))
            return refuse(std::string(spec->name) +
                          " is given twice (each option may be given once)");
        GivenOption given{spec->name, {}};
        if (spec->value.empty()) {
            if (eq != std::string::npos) return refuse(name + " takes no value");
        } else if (eq != std::string::npos) {
            given.value = arg.substr(eq + 1);
        } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
            // Takes the next argument and steps over it. A value may begin with one dash, such as
            // -5, but not with two; those need the "=" form.
            given.value = args[++i];
        } else {
            return refuse(std::string(spec->name) + " needs " + std::string(spec->value));
        }
        line.options.push_back(std::move(given));
    }
    return line;
}

}  // namespace io
