// How outside text is quoted in messages.
#include "io/words.h"

#include <gtest/gtest.h>

#include <string>

namespace io {
namespace {

TEST(Words, UnprintableBytesAreEscapedAndPrintableUtf8Kept) {
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"F13", "'F13'"},
        {"", "''"},
        {std::string("a\0b", 3), "'a\\x00b'"},
        {"\x1B[2J\x7F", "'\\x1B[2J\\x7F'"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "'caf\xC3\xA9 \xE2\x82\xAC'"},  // é and the euro sign
        {"\xEF\xBB\xBF"
         "x",
         "'\\xEF\\xBB\\xBFx'"},  // byte-order mark
        {"a\xE2\x80\xAE"
         "b",
         "'a\\xE2\\x80\\xAEb'"},                // right-to-left override
        {"\xC2\x85", "'\\xC2\\x85'"},           // a C1 control
        {"\xC3", "'\\xC3'"},                    // cut sequence
        {"\xC0\xAF", "'\\xC0\\xAF'"},           // overlong
        {"\xED\xA0\x80", "'\\xED\\xA0\\x80'"},  // a surrogate
        {"\xFF\xFE", "'\\xFF\\xFE'"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_text(c.text), c.quoted) << c.quoted;
}

TEST(Words, ATokenIsCutToItsFirstFortyCharacters) {
    EXPECT_EQ(quoted_token(std::string(40, 'x')), "'" + std::string(40, 'x') + "'");
    EXPECT_EQ(quoted_token(std::string(41, 'x')), "'" + std::string(40, 'x') + "...'");
    // Characters, not bytes: forty two-byte letters, and escapes count as one.
    std::string letters;
    for (int i = 0; i < 50; ++i) letters += "\xC3\xA9";
    EXPECT_EQ(quoted_token(letters), "'" + letters.substr(0, 80) + "...'");
    EXPECT_EQ(quoted_token(std::string(50, '\x01')).size(), 2 + 40 * 4 + 3);
    EXPECT_EQ(quoted_text(std::string(100, 'y')), "'" + std::string(100, 'y') + "'");
}

}  // namespace
}  // namespace io
