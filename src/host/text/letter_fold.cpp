/*
 * Turns UTF-8 text into characters the fonts can draw, and words a note about what changed.
 * fold_text walks the text once: next_code_point decodes a character, base_letters looks it up by
 * offset (fullwidth forms) or by binary search in the sorted table, and the outcome is typed,
 * recorded as replaced or recorded as skipped. describe_folding then puts those two lists into
 * words. A byte that cannot be decoded is passed alone, so the walk moves on at every step and
 * ends on broken input too.
 */
#include "host/text/letter_fold.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace host {

namespace {

// One row of the table. The base may be longer than one letter (Æ gives AE), so the typed text can
// hold more characters than the input.
struct BaseLetters {
    char32_t code;
    // Views a string literal, so what base_letters hands out stays valid for the whole run.
    std::string_view base;
};

// Every letter of Latin-1 (U+00AA to U+00FF) and Latin Extended-A (U+0100 to U+017F), and every
// letter with a mark of Latin Extended-B and Latin Extended Additional, in code order, with the
// letters it is typed as. The signs × and ÷ are no letters and are not here.
// clang-format off
constexpr std::array kBaseLetters = std::to_array<BaseLetters>({
    {0x00AA, "a"}, {0x00B5, "u"}, {0x00BA, "o"},
    {0x00C0, "A"}, {0x00C1, "A"}, {0x00C2, "A"}, {0x00C3, "A"}, {0x00C4, "A"}, {0x00C5, "A"},
    {0x00C6, "AE"}, {0x00C7, "C"}, {0x00C8, "E"}, {0x00C9, "E"}, {0x00CA, "E"}, {0x00CB, "E"},
    {0x00CC, "I"}, {0x00CD, "I"}, {0x00CE, "I"}, {0x00CF, "I"}, {0x00D0, "D"}, {0x00D1, "N"},
    {0x00D2, "O"}, {0x00D3, "O"}, {0x00D4, "O"}, {0x00D5, "O"}, {0x00D6, "O"}, {0x00D8, "O"},
    {0x00D9, "U"}, {0x00DA, "U"}, {0x00DB, "U"}, {0x00DC, "U"}, {0x00DD, "Y"}, {0x00DE, "TH"},
    {0x00DF, "ss"},
    {0x00E0, "a"}, {0x00E1, "a"}, {0x00E2, "a"}, {0x00E3, "a"}, {0x00E4, "a"}, {0x00E5, "a"},
    {0x00E6, "ae"}, {0x00E7, "c"}, {0x00E8, "e"}, {0x00E9, "e"}, {0x00EA, "e"}, {0x00EB, "e"},
    {0x00EC, "i"}, {0x00ED, "i"}, {0x00EE, "i"}, {0x00EF, "i"}, {0x00F0, "d"}, {0x00F1, "n"},
    {0x00F2, "o"}, {0x00F3, "o"}, {0x00F4, "o"}, {0x00F5, "o"}, {0x00F6, "o"}, {0x00F8, "o"},
    {0x00F9, "u"}, {0x00FA, "u"}, {0x00FB, "u"}, {0x00FC, "u"}, {0x00FD, "y"}, {0x00FE, "th"},
    {0x00FF, "y"},
    {0x0100, "A"}, {0x0101, "a"}, {0x0102, "A"}, {0x0103, "a"}, {0x0104, "A"}, {0x0105, "a"},
    {0x0106, "C"}, {0x0107, "c"}, {0x0108, "C"}, {0x0109, "c"}, {0x010A, "C"}, {0x010B, "c"},
    {0x010C, "C"}, {0x010D, "c"}, {0x010E, "D"}, {0x010F, "d"}, {0x0110, "D"}, {0x0111, "d"},
    {0x0112, "E"}, {0x0113, "e"}, {0x0114, "E"}, {0x0115, "e"}, {0x0116, "E"}, {0x0117, "e"},
    {0x0118, "E"}, {0x0119, "e"}, {0x011A, "E"}, {0x011B, "e"}, {0x011C, "G"}, {0x011D, "g"},
    {0x011E, "G"}, {0x011F, "g"}, {0x0120, "G"}, {0x0121, "g"}, {0x0122, "G"}, {0x0123, "g"},
    {0x0124, "H"}, {0x0125, "h"}, {0x0126, "H"}, {0x0127, "h"}, {0x0128, "I"}, {0x0129, "i"},
    {0x012A, "I"}, {0x012B, "i"}, {0x012C, "I"}, {0x012D, "i"}, {0x012E, "I"}, {0x012F, "i"},
    {0x0130, "I"}, {0x0131, "i"}, {0x0132, "IJ"}, {0x0133, "ij"}, {0x0134, "J"}, {0x0135, "j"},
    {0x0136, "K"}, {0x0137, "k"}, {0x0138, "k"}, {0x0139, "L"}, {0x013A, "l"}, {0x013B, "L"},
    {0x013C, "l"}, {0x013D, "L"}, {0x013E, "l"}, {0x013F, "L"}, {0x0140, "l"}, {0x0141, "L"},
    {0x0142, "l"}, {0x0143, "N"}, {0x0144, "n"}, {0x0145, "N"}, {0x0146, "n"}, {0x0147, "N"},
    {0x0148, "n"}, {0x0149, "'n"}, {0x014A, "N"}, {0x014B, "n"}, {0x014C, "O"}, {0x014D, "o"},
    {0x014E, "O"}, {0x014F, "o"}, {0x0150, "O"}, {0x0151, "o"}, {0x0152, "OE"}, {0x0153, "oe"},
    {0x0154, "R"}, {0x0155, "r"}, {0x0156, "R"}, {0x0157, "r"}, {0x0158, "R"}, {0x0159, "r"},
    {0x015A, "S"}, {0x015B, "s"}, {0x015C, "S"}, {0x015D, "s"}, {0x015E, "S"}, {0x015F, "s"},
    {0x0160, "S"}, {0x0161, "s"}, {0x0162, "T"}, {0x0163, "t"}, {0x0164, "T"}, {0x0165, "t"},
    {0x0166, "T"}, {0x0167, "t"}, {0x0168, "U"}, {0x0169, "u"}, {0x016A, "U"}, {0x016B, "u"},
    {0x016C, "U"}, {0x016D, "u"}, {0x016E, "U"}, {0x016F, "u"}, {0x0170, "U"}, {0x0171, "u"},
    {0x0172, "U"}, {0x0173, "u"}, {0x0174, "W"}, {0x0175, "w"}, {0x0176, "Y"}, {0x0177, "y"},
    {0x0178, "Y"}, {0x0179, "Z"}, {0x017A, "z"}, {0x017B, "Z"}, {0x017C, "z"}, {0x017D, "Z"},
    {0x017E, "z"}, {0x017F, "s"},
    // Latin Extended-B (U+0180 to U+024F): the letters with a hook, a stroke, a comma below
    // (Romanian Ș and Ț), a caron and the like, and the digraphs. Letters of their own (schwa,
    // ezh, open o, the clicks, the tone letters) have no base letter and are not here.
    {0x0180, "b"}, {0x0181, "B"}, {0x0182, "B"}, {0x0183, "b"}, {0x0187, "C"}, {0x0188, "c"},
    {0x018A, "D"}, {0x018B, "D"}, {0x018C, "d"}, {0x0191, "F"}, {0x0192, "f"}, {0x0193, "G"},
    {0x0195, "hv"}, {0x0197, "I"}, {0x0198, "K"}, {0x0199, "k"}, {0x019A, "l"}, {0x019D, "N"},
    {0x019E, "n"}, {0x019F, "O"}, {0x01A0, "O"}, {0x01A1, "o"}, {0x01A2, "OI"}, {0x01A3, "oi"},
    {0x01A4, "P"}, {0x01A5, "p"}, {0x01AB, "t"}, {0x01AC, "T"}, {0x01AD, "t"}, {0x01AE, "T"},
    {0x01AF, "U"}, {0x01B0, "u"}, {0x01B2, "V"}, {0x01B3, "Y"}, {0x01B4, "y"}, {0x01B5, "Z"},
    {0x01B6, "z"}, {0x01C4, "DZ"}, {0x01C5, "Dz"}, {0x01C6, "dz"}, {0x01C7, "LJ"}, {0x01C8, "Lj"},
    {0x01C9, "lj"}, {0x01CA, "NJ"}, {0x01CB, "Nj"}, {0x01CC, "nj"}, {0x01CD, "A"}, {0x01CE, "a"},
    {0x01CF, "I"}, {0x01D0, "i"}, {0x01D1, "O"}, {0x01D2, "o"}, {0x01D3, "U"}, {0x01D4, "u"},
    {0x01D5, "U"}, {0x01D6, "u"}, {0x01D7, "U"}, {0x01D8, "u"}, {0x01D9, "U"}, {0x01DA, "u"},
    {0x01DB, "U"}, {0x01DC, "u"}, {0x01DE, "A"}, {0x01DF, "a"}, {0x01E0, "A"}, {0x01E1, "a"},
    {0x01E2, "AE"}, {0x01E3, "ae"}, {0x01E4, "G"}, {0x01E5, "g"}, {0x01E6, "G"}, {0x01E7, "g"},
    {0x01E8, "K"}, {0x01E9, "k"}, {0x01EA, "O"}, {0x01EB, "o"}, {0x01EC, "O"}, {0x01ED, "o"},
    {0x01F0, "j"}, {0x01F1, "DZ"}, {0x01F2, "Dz"}, {0x01F3, "dz"}, {0x01F4, "G"}, {0x01F5, "g"},
    {0x01F8, "N"}, {0x01F9, "n"}, {0x01FA, "A"}, {0x01FB, "a"}, {0x01FC, "AE"}, {0x01FD, "ae"},
    {0x01FE, "O"}, {0x01FF, "o"}, {0x0200, "A"}, {0x0201, "a"}, {0x0202, "A"}, {0x0203, "a"},
    {0x0204, "E"}, {0x0205, "e"}, {0x0206, "E"}, {0x0207, "e"}, {0x0208, "I"}, {0x0209, "i"},
    {0x020A, "I"}, {0x020B, "i"}, {0x020C, "O"}, {0x020D, "o"}, {0x020E, "O"}, {0x020F, "o"},
    {0x0210, "R"}, {0x0211, "r"}, {0x0212, "R"}, {0x0213, "r"}, {0x0214, "U"}, {0x0215, "u"},
    {0x0216, "U"}, {0x0217, "u"}, {0x0218, "S"}, {0x0219, "s"}, {0x021A, "T"}, {0x021B, "t"},
    {0x021E, "H"}, {0x021F, "h"}, {0x0220, "N"}, {0x0221, "d"}, {0x0222, "OU"}, {0x0223, "ou"},
    {0x0224, "Z"}, {0x0225, "z"}, {0x0226, "A"}, {0x0227, "a"}, {0x0228, "E"}, {0x0229, "e"},
    {0x022A, "O"}, {0x022B, "o"}, {0x022C, "O"}, {0x022D, "o"}, {0x022E, "O"}, {0x022F, "o"},
    {0x0230, "O"}, {0x0231, "o"}, {0x0232, "Y"}, {0x0233, "y"}, {0x0234, "l"}, {0x0235, "n"},
    {0x0236, "t"}, {0x0237, "j"}, {0x023A, "A"}, {0x023B, "C"}, {0x023C, "c"}, {0x023D, "L"},
    {0x023E, "T"}, {0x023F, "s"}, {0x0240, "z"}, {0x0243, "B"}, {0x0244, "U"}, {0x0246, "E"},
    {0x0247, "e"}, {0x0248, "J"}, {0x0249, "j"}, {0x024B, "q"}, {0x024C, "R"}, {0x024D, "r"},
    {0x024E, "Y"}, {0x024F, "y"},
    // Latin Extended Additional (U+1E00 to U+1EFF): Vietnamese and Welsh letters, the dotted
    // and underlined ones, ẞ (capital sharp s).
    {0x1E00, "A"}, {0x1E01, "a"}, {0x1E02, "B"}, {0x1E03, "b"}, {0x1E04, "B"}, {0x1E05, "b"},
    {0x1E06, "B"}, {0x1E07, "b"}, {0x1E08, "C"}, {0x1E09, "c"}, {0x1E0A, "D"}, {0x1E0B, "d"},
    {0x1E0C, "D"}, {0x1E0D, "d"}, {0x1E0E, "D"}, {0x1E0F, "d"}, {0x1E10, "D"}, {0x1E11, "d"},
    {0x1E12, "D"}, {0x1E13, "d"}, {0x1E14, "E"}, {0x1E15, "e"}, {0x1E16, "E"}, {0x1E17, "e"},
    {0x1E18, "E"}, {0x1E19, "e"}, {0x1E1A, "E"}, {0x1E1B, "e"}, {0x1E1C, "E"}, {0x1E1D, "e"},
    {0x1E1E, "F"}, {0x1E1F, "f"}, {0x1E20, "G"}, {0x1E21, "g"}, {0x1E22, "H"}, {0x1E23, "h"},
    {0x1E24, "H"}, {0x1E25, "h"}, {0x1E26, "H"}, {0x1E27, "h"}, {0x1E28, "H"}, {0x1E29, "h"},
    {0x1E2A, "H"}, {0x1E2B, "h"}, {0x1E2C, "I"}, {0x1E2D, "i"}, {0x1E2E, "I"}, {0x1E2F, "i"},
    {0x1E30, "K"}, {0x1E31, "k"}, {0x1E32, "K"}, {0x1E33, "k"}, {0x1E34, "K"}, {0x1E35, "k"},
    {0x1E36, "L"}, {0x1E37, "l"}, {0x1E38, "L"}, {0x1E39, "l"}, {0x1E3A, "L"}, {0x1E3B, "l"},
    {0x1E3C, "L"}, {0x1E3D, "l"}, {0x1E3E, "M"}, {0x1E3F, "m"}, {0x1E40, "M"}, {0x1E41, "m"},
    {0x1E42, "M"}, {0x1E43, "m"}, {0x1E44, "N"}, {0x1E45, "n"}, {0x1E46, "N"}, {0x1E47, "n"},
    {0x1E48, "N"}, {0x1E49, "n"}, {0x1E4A, "N"}, {0x1E4B, "n"}, {0x1E4C, "O"}, {0x1E4D, "o"},
    {0x1E4E, "O"}, {0x1E4F, "o"}, {0x1E50, "O"}, {0x1E51, "o"}, {0x1E52, "O"}, {0x1E53, "o"},
    {0x1E54, "P"}, {0x1E55, "p"}, {0x1E56, "P"}, {0x1E57, "p"}, {0x1E58, "R"}, {0x1E59, "r"},
    {0x1E5A, "R"}, {0x1E5B, "r"}, {0x1E5C, "R"}, {0x1E5D, "r"}, {0x1E5E, "R"}, {0x1E5F, "r"},
    {0x1E60, "S"}, {0x1E61, "s"}, {0x1E62, "S"}, {0x1E63, "s"}, {0x1E64, "S"}, {0x1E65, "s"},
    {0x1E66, "S"}, {0x1E67, "s"}, {0x1E68, "S"}, {0x1E69, "s"}, {0x1E6A, "T"}, {0x1E6B, "t"},
    {0x1E6C, "T"}, {0x1E6D, "t"}, {0x1E6E, "T"}, {0x1E6F, "t"}, {0x1E70, "T"}, {0x1E71, "t"},
    {0x1E72, "U"}, {0x1E73, "u"}, {0x1E74, "U"}, {0x1E75, "u"}, {0x1E76, "U"}, {0x1E77, "u"},
    {0x1E78, "U"}, {0x1E79, "u"}, {0x1E7A, "U"}, {0x1E7B, "u"}, {0x1E7C, "V"}, {0x1E7D, "v"},
    {0x1E7E, "V"}, {0x1E7F, "v"}, {0x1E80, "W"}, {0x1E81, "w"}, {0x1E82, "W"}, {0x1E83, "w"},
    {0x1E84, "W"}, {0x1E85, "w"}, {0x1E86, "W"}, {0x1E87, "w"}, {0x1E88, "W"}, {0x1E89, "w"},
    {0x1E8A, "X"}, {0x1E8B, "x"}, {0x1E8C, "X"}, {0x1E8D, "x"}, {0x1E8E, "Y"}, {0x1E8F, "y"},
    {0x1E90, "Z"}, {0x1E91, "z"}, {0x1E92, "Z"}, {0x1E93, "z"}, {0x1E94, "Z"}, {0x1E95, "z"},
    {0x1E96, "h"}, {0x1E97, "t"}, {0x1E98, "w"}, {0x1E99, "y"}, {0x1E9A, "a"}, {0x1E9B, "s"},
    {0x1E9C, "s"}, {0x1E9D, "s"}, {0x1E9E, "SS"}, {0x1EA0, "A"}, {0x1EA1, "a"}, {0x1EA2, "A"},
    {0x1EA3, "a"}, {0x1EA4, "A"}, {0x1EA5, "a"}, {0x1EA6, "A"}, {0x1EA7, "a"}, {0x1EA8, "A"},
    {0x1EA9, "a"}, {0x1EAA, "A"}, {0x1EAB, "a"}, {0x1EAC, "A"}, {0x1EAD, "a"}, {0x1EAE, "A"},
    {0x1EAF, "a"}, {0x1EB0, "A"}, {0x1EB1, "a"}, {0x1EB2, "A"}, {0x1EB3, "a"}, {0x1EB4, "A"},
    {0x1EB5, "a"}, {0x1EB6, "A"}, {0x1EB7, "a"}, {0x1EB8, "E"}, {0x1EB9, "e"}, {0x1EBA, "E"},
    {0x1EBB, "e"}, {0x1EBC, "E"}, {0x1EBD, "e"}, {0x1EBE, "E"}, {0x1EBF, "e"}, {0x1EC0, "E"},
    {0x1EC1, "e"}, {0x1EC2, "E"}, {0x1EC3, "e"}, {0x1EC4, "E"}, {0x1EC5, "e"}, {0x1EC6, "E"},
    {0x1EC7, "e"}, {0x1EC8, "I"}, {0x1EC9, "i"}, {0x1ECA, "I"}, {0x1ECB, "i"}, {0x1ECC, "O"},
    {0x1ECD, "o"}, {0x1ECE, "O"}, {0x1ECF, "o"}, {0x1ED0, "O"}, {0x1ED1, "o"}, {0x1ED2, "O"},
    {0x1ED3, "o"}, {0x1ED4, "O"}, {0x1ED5, "o"}, {0x1ED6, "O"}, {0x1ED7, "o"}, {0x1ED8, "O"},
    {0x1ED9, "o"}, {0x1EDA, "O"}, {0x1EDB, "o"}, {0x1EDC, "O"}, {0x1EDD, "o"}, {0x1EDE, "O"},
    {0x1EDF, "o"}, {0x1EE0, "O"}, {0x1EE1, "o"}, {0x1EE2, "O"}, {0x1EE3, "o"}, {0x1EE4, "U"},
    {0x1EE5, "u"}, {0x1EE6, "U"}, {0x1EE7, "u"}, {0x1EE8, "U"}, {0x1EE9, "u"}, {0x1EEA, "U"},
    {0x1EEB, "u"}, {0x1EEC, "U"}, {0x1EED, "u"}, {0x1EEE, "U"}, {0x1EEF, "u"}, {0x1EF0, "U"},
    {0x1EF1, "u"}, {0x1EF2, "Y"}, {0x1EF3, "y"}, {0x1EF4, "Y"}, {0x1EF5, "y"}, {0x1EF6, "Y"},
    {0x1EF7, "y"}, {0x1EF8, "Y"}, {0x1EF9, "y"}, {0x1EFA, "LL"}, {0x1EFB, "ll"}, {0x1EFE, "Y"},
    {0x1EFF, "y"},
});
// clang-format on

static_assert(std::is_sorted(kBaseLetters.begin(), kBaseLetters.end(),
                             [](const BaseLetters& a, const BaseLetters& b) {
                                 // The binary search in base_letters would miss rows that are out
                                 // of order, so a row added in the wrong place stops the build
                                 // here. Two equal codes side by side would still pass, and the
                                 // search would find the first.
                                 return a.code < b.code;
                             }));

// The fullwidth forms of printable ASCII (U+FF01 to U+FF5E, Ａ for A, as CJK text has them),
// in the order of the characters they are wide forms of.
constexpr char32_t kFirstFullwidth = 0xFF01, kLastFullwidth = 0xFF5E;
// The 95 characters from the space (0x20) to ~ (0x7E) in code order, so a character's index is its
// code minus 0x20.
constexpr std::string_view kPrintableAscii =
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
// The space has no partner in the fullwidth range above, so its 94 forms (first and last 93 apart)
// belong to indexes 1 to 94, the last index of the string.
static_assert(kPrintableAscii.size() == 95 && kLastFullwidth - kFirstFullwidth == 93);

// Marks that follow their letter as code points of their own, as in e + U+0301 for é.
constexpr char32_t kFirstCombiningMark = 0x0300, kLastCombiningMark = 0x036F;
// Lies above 0x10FFFF, so no decoded character can equal it, and base_letters finds nothing for
// it.
constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

// The code point that starts at `text[pos]`, moving `pos` past it; kNoCodePoint (past one byte)
// for bytes that are no UTF-8.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    // char may be signed: without the cast, bytes from 0x80 up could turn negative and the
    // comparisons below would go wrong.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Reads before any length check, so the caller must pass a pos inside the text, as the loop in
    // fold_text does.
    const std::uint8_t lead = byte(pos);
    int length = 0;
    char32_t code = 0;
    // The smallest code that needs this many bytes; anything below it is an overlong form and is
    // refused at the end.
    char32_t least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // The lead byte 110xxxxx carries five bits: for é (C3 A9), 0xC3 leaves 0x03.
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        // A continuation byte without a lead (0x80 to 0xBF) or a byte from 0xF8 up starts no
        // character.
        ++pos;
        return kNoCodePoint;
    }
    // The text ends inside the sequence. Only the lead is passed, and the bytes after it come back
    // as bad ones of their own: E2 82 at the end gives two.
    if (pos + length > text.size()) {
        ++pos;
        return kNoCodePoint;
    }
    for (int i = 1; i < length; ++i) {
        // Each following byte must be 10xxxxxx. Passing only the lead keeps the byte that broke
        // the sequence, which may be a good character: C3 41 gives one bad byte and then A.
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return kNoCodePoint;
        }
        // Makes room for six more bits: for é, 0x03 << 6 | 0x29 = 0xE9.
        code = code << 6 | (byte(pos + i) & 0x3F);
    }
    // The bit patterns can be right and the code still be no character: C0 80 gives 0, below the
    // 0x80 two bytes need; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return kNoCodePoint;
    }
    // The whole length is passed only here, once every check has held.
    pos += length;
    return code;
}

// Writes at least four hex digits and more where needed: U+00E9, U+1F600. The longest code point,
// U+10FFFF, fits the buffer with room to spare.
std::string code_point_name(char32_t code) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return name;
}

// Searches the list from the start, which keeps the order of first meeting. The time for each call
// grows with the number of different items already held.
template <typename Item>
void add_once(std::vector<Item>& items, Item item) {
    if (std::find(items.begin(), items.end(), item) == items.end())
        items.push_back(std::move(item));
}

}  // namespace

// Gives nullopt for plain ASCII as well as for unknown characters, so a caller has to test for
// ASCII first, as fold_text does.
std::optional<std::string_view> base_letters(char32_t code) {
    // The added 1 steps over the space. Ａ is U+FF21: 0xFF21 - 0xFF01 + 1 = 33, and index 33 holds
    // A.
    if (code >= kFirstFullwidth && code <= kLastFullwidth)
        return kPrintableAscii.substr(code - kFirstFullwidth + 1, 1);
    // Finds the first row whose code is not below the wanted one, which may be a later letter or
    // the end of the table.
    const auto found = std::lower_bound(
        kBaseLetters.begin(), kBaseLetters.end(), code,
        [](const BaseLetters& entry, char32_t wanted) { return entry.code < wanted; });
    // Without the second test a code missing from the table would get its neighbour's base: ×
    // (U+00D7) stops at the row of Ø (U+00D8) and would be typed as O.
    if (found == kBaseLetters.end() || found->code != code) return std::nullopt;
    return found->base;
}

// The order of the branches matters: ASCII goes first, the line breaks are taken out before the
// control characters are named, and what no branch claims is skipped.
FoldedText fold_text(std::string_view text) {
    FoldedText folded;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t code = next_code_point(text, pos);
        // The bytes just passed, so that a note can show the character as it stood in the text.
        const std::string original(text.substr(start, pos - start));
        if (code >= 0x20 && code <= 0x7E) {
            folded.typed += static_cast<char>(code);
        } else if (code == '\t' || code == '\n' || code == '\r') {
            // Takes the LF along with its CR, so a\r\nb becomes "a b" with one space. The size is
            // tested first because the CR may be the last byte.
            if (code == '\r' && pos < text.size() && text[pos] == '\n') ++pos;  // CRLF
            folded.typed += ' ';
        } else if (const std::optional<std::string_view> base = base_letters(code)) {
            folded.typed += *base;
            // The pair is compared whole, so é and É make two entries, while a second é adds none.
            add_once(folded.replaced, {original, std::string(*base)});
        } else if (code >= kFirstCombiningMark && code <= kLastCombiningMark) {
            // The letter itself was typed in an earlier pass. The empty base is the sign by which
            // describe_folding says "dropped"; a mark does not count as skipped.
            add_once(folded.replaced, {"the mark " + code_point_name(code), std::string()});
        } else {
            // Counted before the list is looked at, so repeats raise this number though the list
            // names them once.
            ++folded.skipped_count;
            if (code == kNoCodePoint) {
                char name[32];
                // pos has already moved on, so the byte is read at start. Without the step through
                // uint8_t, 0xFF could be widened as a negative number and print as 0xFFFFFFFF.
                std::snprintf(name, sizeof name, "the byte 0x%02X (no UTF-8)",
                              static_cast<unsigned>(static_cast<std::uint8_t>(text[start])));
                add_once(folded.skipped, std::string(name));
            } else if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
                // Named by its code alone, unlike the branch below, so the control character
                // itself does not get into the note.
                add_once(folded.skipped, "the control character " + code_point_name(code));
            } else {
                add_once(folded.skipped, original + " (" + code_point_name(code) + ")");
            }
        }
    }
    return folded;
}

// Words the replaced letters first, then the skipped characters, each in the order of the lists.
// With both lists empty it returns "".
std::string describe_folding(const FoldedText& folded) {
    std::string words;
    for (std::size_t i = 0; i < folded.replaced.size(); ++i) {
        const auto& [letter, base] = folded.replaced[i];
        words += i == 0 ? "" : ", ";
        // Only a combining mark is recorded with an empty base: "the mark U+0301 dropped".
        if (base.empty()) {
            words += letter + " dropped";
        } else {
            // The first entry carries the verb and later ones lean on it: "é typed as e, ß as ss".
            words += letter + (i == 0 ? " typed as " : " as ") + base;
        }
    }
    if (!folded.skipped.empty()) {
        // The semicolon is needed only when replaced letters stand before it.
        words += words.empty() ? "skipped " : "; skipped ";
        for (std::size_t i = 0; i < folded.skipped.size(); ++i)
            words += (i == 0 ? "" : ", ") + folded.skipped[i];
        words += " (no font has ";
        // Goes by the count with repeats: one emoji met twice is named once and followed by
        // "them".
        words += folded.skipped_count == 1 ? "it)" : "them)";
    }
    return words;
}

}  // namespace host
