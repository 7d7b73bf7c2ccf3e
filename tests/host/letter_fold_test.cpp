// The table of base letters, and folding text into what the fonts can type.
#include "host/text/letter_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// Covers U+00C0 to U+017F without the two signs, plus ª, µ and º below that range: 190 + 3 = 193
// letters. A base may be several characters long, and the apostrophe is allowed because U+0149
// folds to 'n with the apostrophe in front.
TEST(LetterFold, EveryLatin1AndLatinExtendedALetterHasABase) {
    std::vector<char32_t> letters = {0x00AA, 0x00B5, 0x00BA};
    for (char32_t code = 0x00C0; code <= 0x017F; ++code)
        if (code != 0x00D7 && code != 0x00F7) letters.push_back(code);  // × and ÷ are signs
    for (const char32_t code : letters) {
        const std::optional<std::string_view> base = base_letters(code);
        // Must hold before base is dereferenced below, so a letter with no base ends the test here
        // and prints its code in hex.
        ASSERT_TRUE(base) << std::hex << static_cast<unsigned>(code);
        ASSERT_FALSE(base->empty());
        for (const char c : *base)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'')
                << std::hex << static_cast<unsigned>(code);
    }
    // Nothing also comes back for characters that need no folding: a plain 'e' has no entry of its
    // own.
    EXPECT_FALSE(base_letters(0x00D7));
    EXPECT_FALSE(base_letters(0x00F7));
    EXPECT_FALSE(base_letters('e'));
    EXPECT_FALSE(base_letters(0x018F));  // schwa, a letter of its own
}

// Beyond Latin Extended-A: the letters with a mark of Latin Extended-B and Latin Extended
// Additional, each a base of ASCII letters, and the fullwidth forms of all printable ASCII.
TEST(LetterFold, ExtendedLatinAndFullwidthFormsFold) {
    int extended = 0;
    // The ranges hold 208 and 256 code points. The pairs deduce to int, hence the cast of last,
    // which keeps the comparison with the unsigned code free of mixed signs.
    for (const auto& [first, last] : {std::pair{0x0180, 0x024F}, std::pair{0x1E00, 0x1EFF}})
        for (char32_t code = first; code <= static_cast<char32_t>(last); ++code)
            if (const std::optional<std::string_view> base = base_letters(code)) {
                // Code points without a base are passed over here and only lower this count; the
                // bound of 406 after the loop lets at most 58 of the 464 go without one.
                ++extended;
                ASSERT_FALSE(base->empty()) << std::hex << static_cast<unsigned>(code);
                for (const char c : *base)
                    EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                        << std::hex << static_cast<unsigned>(code);
            }
    // Every letter of Latin Extended Additional has a mark on a base; most of Extended-B do.
    EXPECT_GE(extended, 256 + 150);
    const struct {
        char32_t code;
        const char* base;
    } cases[] = {
        {0x0218, "S"},  {0x0219, "s"},  {0x021A, "T"},  {0x021B, "t"},  // Romanian comma below
        {0x01CD, "A"},  {0x01CE, "a"},  {0x1E80, "W"},  {0x1E81, "w"},  // caron, grave
        {0x1E9E, "SS"}, {0x01C4, "DZ"}, {0x01C5, "Dz"}, {0x0180, "b"},  // sharp s, digraphs
        {0x1EA0, "A"},  {0x1EF9, "y"},  {0x01FE, "O"},  {0x0237, "j"},  // Vietnamese, Ǿ, ȷ
        {0xFF21, "A"},  {0xFF5A, "z"},  {0xFF01, "!"},  {0xFF5E, "~"},  // fullwidth forms
        {0xFF10, "0"},
    };
    // Compares the text, not the pointers, and an empty optional simply compares unequal, so a
    // missing base fails its own row and the rest still run.
    for (const auto& c : cases)
        EXPECT_EQ(base_letters(c.code), c.base) << std::hex << static_cast<unsigned>(c.code);
    // U+FF00 and U+FF5F lie just outside the fullwidth run U+FF01 to U+FF5E, so these catch a
    // range that is one too wide at either end.
    for (char32_t code :
         {U'\x018F', U'\x01B7', U'\x0186', U'\x01C0', U'\xFF00', U'\xFF5F', U'\x3000'})
        EXPECT_FALSE(base_letters(code)) << std::hex << static_cast<unsigned>(code);
    // The literals are split because a hex escape takes in every hex digit after it: "\x9A" joined
    // to "ara" would read the a as part of the escape. The bytes C8 98 are U+0218.
    const FoldedText folded = fold_text(
        "\xC8\x98"
        "tefan \xC8\x9A"
        "ara \xEF\xBC\xA1");
    EXPECT_EQ(folded.typed, "Stefan Tara A");
    EXPECT_TRUE(folded.skipped.empty());
}

TEST(LetterFold, BaseLettersKeepTheCase) {
    const struct {
        char32_t code;
        const char* base;
    } cases[] = {
        {0x00E9, "e"},  {0x00C5, "A"},  {0x00DF, "ss"}, {0x00D8, "O"},  {0x00C6, "AE"},
        {0x0153, "oe"}, {0x0141, "L"},  {0x0142, "l"},  {0x0131, "i"},  {0x0130, "I"},
        {0x011E, "G"},  {0x017E, "z"},  {0x00FE, "th"}, {0x00DE, "TH"}, {0x0132, "IJ"},
        {0x013F, "L"},  {0x0149, "'n"}, {0x017F, "s"},  {0x00FF, "y"},  {0x0178, "Y"},
    };
    // Case holds for bases of two letters as well: U+00DE gives TH and U+00FE gives th.
    for (const auto& c : cases) EXPECT_EQ(base_letters(c.code), c.base);
}

TEST(LetterFold, TextIsFoldedAndWhatChangedIsNamedOnce) {
    // The note lists replacements first, then skipped characters after a semicolon, each in order
    // of first appearance. The three é of the second row are named once. The emoji that occurs
    // twice is also named once, yet the note ends in "them", as it does for two different bytes.
    // Line breaks and tabs become one space, \r\n included, without a note.
    const struct {
        const char* text;
        const char* typed;
        const char* note;
    } cases[] = {
        {"plain ASCII ~!", "plain ASCII ~!", ""},
        {"na\xC3\xAFve caf\xC3\xA9 \xC3\xA9t\xC3\xA9", "naive cafe ete",
         "\xC3\xAF typed as i, \xC3\xA9 as e"},
        {"Stra\xC3\x9F"
         "e",
         "Strasse", "\xC3\x9F typed as ss"},
        {"smile \xF0\x9F\x98\x80\xF0\x9F\x98\x80!", "smile !",
         "skipped \xF0\x9F\x98\x80 (U+1F600) (no font has them)"},
        {"\xE4\xB8\xAD"
         "A",
         "A", "skipped \xE4\xB8\xAD (U+4E2D) (no font has it)"},
        {"one\r\ntwo\nthree\tfour\rfive", "one two three four five", ""},
        {"e\xCC\x81", "e", "the mark U+0301 dropped"},
        {"a\xFF"
         "b",
         "ab", "skipped the byte 0xFF (no UTF-8) (no font has it)"},
        {"\xC0\xAF", "",
         "skipped the byte 0xC0 (no UTF-8), the byte 0xAF (no UTF-8) (no font has them)"},
        {"\x07"
         "bell",
         "bell", "skipped the control character U+0007 (no font has it)"},
        {"\xC3\x85"
         "ngstr\xC3\xB6m \xF0\x9F\x8E\x89",
         "Angstrom ",
         "\xC3\x85 typed as A, \xC3\xB6 as o; skipped \xF0\x9F\x8E\x89 (U+1F389) (no font has it)"},
    };
    for (const auto& c : cases) {
        const FoldedText folded = fold_text(c.text);
        EXPECT_EQ(folded.typed, c.typed) << c.text;
        EXPECT_EQ(describe_folding(folded), c.note) << c.text;
    }
}

}  // namespace
}  // namespace host
