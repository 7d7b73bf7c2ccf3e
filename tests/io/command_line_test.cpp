// The one command-line reader both programs use, first by itself, then through quelm and
// quelm-decode: the same spellings work in both, and the same mistakes are refused in both.
#include "io/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode/recordings.h"
#include "support/test_files.h"

namespace {

using testing_support::quoted;
using testing_support::run_command;

// Tests parse_command_line against a small table, then runs the two built programs to see that
// they follow the same rules. The table has a plain flag, an option with a value, whose second
// field supplies the words after "needs" in the error, and an option with a short form. reading_of
// flattens a result or its error into one string, so one comparison covers names, values, operands
// and their order. The program runs are judged by exit status and a piece of standard error.
constexpr io::OptionSpec kTable[] = {
    {"--json"},
    {"--save", "a file name"},
    {"--help", {}, "-h"},
};

// What a command line reads as, in one line: the options as name=value and the operands.
std::string reading_of(const std::vector<std::string>& args) {
    const io::Result<io::CommandLine> parsed = io::parse_command_line(args, kTable);
    if (!parsed) return "error: " + parsed.error();
    std::string text;
    // A flag has an empty value and so prints as `--json= `, just as `--save=` prints `--save= `.
    // The name is the long one even when the short form was typed: `-h` reads as `--help= `.
    for (const io::GivenOption& given : parsed->options)
        text += std::string(given.name) + "=" + given.value + " ";
    // The brackets keep an empty operand visible, as `[]`.
    for (const std::string& operand : parsed->operands) text += "[" + operand + "] ";
    return text;
}

TEST(CommandLine, ReadsEverySpellingAndRefusesWithWords) {
    struct Case {
        std::vector<std::string> args;
        std::string reading;
    };
    // A lone `-` is ordinary text, fit to be a value or an operand, but `--save` does not take a
    // following `--json` as its value. Only the first `--` ends the options: in `x.wav -- --` the
    // second one is an operand. A repeat counts across spellings, so `-h --help` is refused under
    // the long name. The last case has a raw escape byte, which the message must show as the text
    // \x1B.
    const Case cases[] = {
        {{"--save", "a.quelm", "x.wav"}, "--save=a.quelm [x.wav] "},
        {{"--save=a.quelm", "x.wav"}, "--save=a.quelm [x.wav] "},
        {{"--save=", "x.wav"}, "--save= [x.wav] "},  // the program judges an empty value
        {{"--save", "-"}, "--save=- "},
        {{"-", "--json"}, "--json= [-] "},
        {{"-h"}, "--help= "},
        {{"--", "--json", "-x.wav"}, "[--json] [-x.wav] "},
        {{"x.wav", "--", "--"}, "[x.wav] [--] "},
        {{"", "--json"}, "--json= [] "},
        {{"--json", "--json"}, "error: --json is given twice (each option may be given once)"},
        {{"--save=a", "--save", "b"},
         "error: --save is given twice (each option may be given once)"},
        {{"-h", "--help"}, "error: --help is given twice (each option may be given once)"},
        {{"--json=yes"}, "error: --json takes no value"},
        {{"--save"}, "error: --save needs a file name"},
        {{"--save", "--json"}, "error: --save needs a file name"},
        {{"--frob"}, "error: unknown option '--frob'"},
        {{"--frob=1"}, "error: unknown option '--frob'"},
        {{"-x"}, "error: unknown option '-x'"},
        {{"--sa\x1b[2J"}, "error: unknown option '--sa\\x1B[2J'"},
    };
    for (const Case& c : cases) {
        std::string joined;
        // Quoting each argument lets a failure message show empty ones.
        for (const std::string& arg : c.args) joined += "'" + arg + "' ";
        EXPECT_EQ(reading_of(c.args), c.reading) << joined;
    }
}

// The same spellings in both programs: `--name=value`, `--` before a file that starts with `-`,
// and a repeated option refused with exit status 2.
TEST(CommandLine, BothProgramsTakeTheSameSyntax) {
    testing_support::TempDir dir;
    const std::string dashed = dir.path("-signal.wav");
    std::filesystem::copy_file(recordings::synthesized().wav, dashed);
    const std::string keys = dir.path("k.keys");
    // After C++ unescaping the shell runs printf '"Hi"\n', so the file holds "Hi" with its double
    // quotes and a newline.
    run_command("printf '\"Hi\"\\n' > " + quoted(keys));
    const std::string decode = quoted(QUELM_DECODE_BINARY) + " ";
    const std::string quelm = quoted(QUELM_BINARY) + " --headless ";
    struct Case {
        std::string command;
        int status;
        std::string err;  // a part of standard error
    };
    // Accepted lines exit with 0 and refused ones with 2. A closing `--` with nothing after it is
    // harmless, while `-- --keys` turns the option's name into an operand, which quelm refuses.
    // The last two cases run quelm without --headless; with two files the error names the second.
    const Case cases[] = {
        {decode + "--channel=1 -- " + quoted(dashed), 0, ""},
        {decode + "--channel 1 --json -- " + quoted(dashed), 0, ""},
        {decode + "--json --json -- " + quoted(dashed), 2, "--json is given twice"},
        {decode + "--channel=1 --channel 1 -- " + quoted(dashed), 2, "--channel is given twice"},
        {decode + "--save", 2, "--save needs a file name"},
        {quelm + "--keys=" + quoted(keys), 0, ""},
        {quelm + "--keys " + quoted(keys) + " --", 0, ""},
        {quelm + "-- --keys", 2, "unexpected argument '--keys'"},
        {quelm + "--sound-card=none --sound-card none", 2, "--sound-card is given twice"},
        {quelm + "--keys", 2, "--keys needs a file name"},
        {quoted(QUELM_BINARY) + " -", 2, "unexpected argument '-'"},
        {quoted(QUELM_BINARY) + " a.quelm b.quelm", 2, "unexpected argument 'b.quelm'"},
    };
    for (const Case& c : cases) {
        const testing_support::CommandResult result = run_command(c.command);
        EXPECT_EQ(result.status, c.status) << c.command << "\n" << result.err;
        // An empty expected text is found at position 0 of any string, so the cases that succeed
        // put no condition on standard error.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.command << "\n" << result.err;
    }
}

}  // namespace
