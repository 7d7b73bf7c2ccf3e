// One command line for every program here, read by a table of its options: `--name value` and
// `--name=value` mean the same, a lone `--` ends the options (every argument after it is an
// operand, also one that starts with `-`), `-` is an operand (standard input or output), and
// each option may be given once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/result.h"

namespace io {

// One option a program takes.
struct OptionSpec {
    std::string_view name;        // "--keys"
    std::string_view value = {};  // what its value is ("a file name"); empty for a flag
    std::string_view alias = {};  // another spelling of it, e.g. "-h"
};

struct GivenOption {
    std::string_view name;  // as the table names it (never the alias)
    std::string value;      // empty for a flag
};

struct CommandLine {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;

    bool has(std::string_view name) const { return find(name) != nullptr; }
    // The option's value; nullopt when it was not given.
    std::optional<std::string> value(std::string_view name) const;
    const GivenOption* find(std::string_view name) const;
};

// Reads `args` (without the program's name) by `table`. Refused, with words that name the
// argument: an unknown option, an option given twice, a value given to a flag, and an option
// without its value. A value may start with `-` but not with `--` unless it is joined by `=`,
// so that "--keys --wav x" is a --keys without its script. An empty value ("--wav=") is the
// program's to judge.
Result<CommandLine> parse_command_line(std::span<const std::string> args,
                                       std::span<const OptionSpec> table);

}  // namespace io
