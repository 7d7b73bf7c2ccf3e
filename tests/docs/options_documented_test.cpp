// Every option a program's --help names is in its man page and in the README's table of its
// options, and the table names no option the program does not have: a new option fails here
// with the document it is missing from.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/programs.h"

namespace {

// The test runs each program with --help, collects the option names from its output and compares
// that set with the sets found in two documents. One scanner, options_named_in, serves all three
// texts, so a name counts as the same only if it is spelled alike in each. The README goes through
// readme_option_cells first, which cuts it down to the option column of one program's table.
bool is_option_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Every word of `text` that starts with - or -- and a letter, not inside another word.
std::set<std::string> options_named_in(const std::string& text) {
    std::set<std::string> options;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A dash after an option character belongs to a longer word: the one in "quelm-decode"
        // starts no option.
        if (text[i] != '-' || (i > 0 && is_option_char(text[i - 1]))) continue;
        const std::size_t name = text.compare(i, 2, "--") == 0 ? i + 2 : i + 1;
        // A lone dash, a number such as -1 and a table rule such as |---| are passed over here.
        if (name >= text.size() || !std::isalpha(static_cast<unsigned char>(text[name]))) continue;
        std::size_t end = name;
        while (end < text.size() && is_option_char(text[end])) ++end;
        options.insert(text.substr(i, end - i));
        // The character at `end` cannot be a dash, so the loop's ++i skips no option.
        i = end;
    }
    return options;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string, not an error, so callers have to notice
    // that themselves.
    text << in.rdbuf();
    return text.str();
}

// The first cells of the table under the README's heading "### PROGRAM's options".
std::string readme_option_cells(const std::string& readme, const std::string& program) {
    const std::string heading = "### " + program + "'s options\n";
    const std::size_t at = readme.find(heading);
    if (at == std::string::npos) return {};
    std::istringstream lines(readme.substr(at + heading.size()));
    std::string line, cells;
    bool in_table = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("|")) {
            in_table = true;
            // Cutting at the first " | " keeps out options that a description mentions: "| `--a X`
            // | see --b |" gives "| `--a X`". The bar that opens the row has no space before it
            // and does not match.
            cells += line.substr(0, line.find(" | ")) + "\n";
        } else if (in_table || line.starts_with("#")) {
            // Text between heading and table is skipped, but a new heading before any row ends the
            // search with no cells.
            break;
        }
    }
    return cells;
}

TEST(Docs, EveryOptionOfHelpIsInTheManPageAndTheReadme) {
    const std::string readme_path = std::string(QUELM_SOURCE_DIR) + "/README.md";
    const std::string readme = file_text(readme_path);
    ASSERT_FALSE(readme.empty()) << readme_path;
    const struct {
        std::string program;
        std::string binary;
    } programs[] = {{"quelm", QUELM_BINARY}, {"quelm-decode", QUELM_DECODE_BINARY}};
    for (const auto& p : programs) {
        const testing_support::CommandResult help =
            testing_support::run_command(testing_support::quoted(p.binary) + " --help");
        ASSERT_EQ(help.status, 0) << p.program;
        const std::set<std::string> in_help = options_named_in(help.out);
        // With an empty set the loop over in_help would pass without checking anything.
        ASSERT_GT(in_help.size(), 5u) << help.out;
        const std::string man_path = "dist/man/" + p.program + ".1.scd";
        const std::set<std::string> in_man =
            options_named_in(file_text(std::string(QUELM_SOURCE_DIR) + "/" + man_path));
        const std::string cells = readme_option_cells(readme, p.program);
        ASSERT_FALSE(cells.empty())
            << "README.md has no table under \"### " << p.program << "'s options\"";
        const std::set<std::string> in_readme = options_named_in(cells);
        for (const std::string& option : in_help) {
            EXPECT_TRUE(in_man.contains(option))
                << p.program << " --help names " << option << ", which " << man_path
                << " does not: describe it under OPTIONS there";
            EXPECT_TRUE(in_readme.contains(option))
                << p.program << " --help names " << option
                << ", which README.md's table under \"### " << p.program
                << "'s options\" does not: add its row there";
        }
        // Only the README is checked in this direction; an extra option in the man page does not
        // fail.
        for (const std::string& option : in_readme)
            EXPECT_TRUE(in_help.contains(option))
                << "README.md's table of " << p.program << "'s options has " << option << ", which "
                << p.program << " --help does not name";
    }
}

}  // namespace
