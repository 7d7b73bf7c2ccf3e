#include "host/text/letter_fold.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace host {

namespace {

struct BaseLetters {
    char32_t code;
    std::string_view base;
};

// Every letter of Latin-1 (U+00AA to U+00FF) and Latin Extended-A (U+0100 to U+017F), in code
// order, with the letters it is typed as. The signs × and ÷ are no letters and are not here.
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
});
// clang-format on

static_assert(std::is_sorted(kBaseLetters.begin(), kBaseLetters.end(),
                             [](const BaseLetters& a, const BaseLetters& b) { return a.code < b.code; }));

constexpr char32_t kFirstCombiningMark = 0x0300, kLastCombiningMark = 0x036F;
constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

// The code point that starts at `text[pos]`, moving `pos` past it; kNoCodePoint (past one byte)
// for bytes that are no UTF-8.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        ++pos;
        return kNoCodePoint;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kNoCodePoint;
    }
    for (int i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return kNoCodePoint;
        }
        code = code << 6 | (byte(pos + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return kNoCodePoint;
    }
    pos += length;
    return code;
}

std::string code_point_name(char32_t code) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return name;
}

template <typename Item>
void add_once(std::vector<Item>& items, Item item) {
    if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(std::move(item));
}

}  // namespace

std::optional<std::string_view> base_letters(char32_t code) {
    const auto found = std::lower_bound(
        kBaseLetters.begin(), kBaseLetters.end(), code,
        [](const BaseLetters& entry, char32_t wanted) { return entry.code < wanted; });
    if (found == kBaseLetters.end() || found->code != code) return std::nullopt;
    return found->base;
}

FoldedText fold_text(std::string_view text) {
    FoldedText folded;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t code = next_code_point(text, pos);
        const std::string original(text.substr(start, pos - start));
        if (code >= 0x20 && code <= 0x7E) {
            folded.typed += static_cast<char>(code);
        } else if (code == '\t' || code == '\n' || code == '\r') {
            if (code == '\r' && pos < text.size() && text[pos] == '\n') ++pos;  // CRLF
            folded.typed += ' ';
        } else if (const std::optional<std::string_view> base = base_letters(code)) {
            folded.typed += *base;
            add_once(folded.replaced, {original, std::string(*base)});
        } else if (code >= kFirstCombiningMark && code <= kLastCombiningMark) {
            add_once(folded.replaced, {"the mark " + code_point_name(code), std::string()});
        } else {
            ++folded.skipped_count;
            if (code == kNoCodePoint) {
                char name[32];
                std::snprintf(name, sizeof name, "the byte 0x%02X (no UTF-8)",
                              static_cast<unsigned>(static_cast<std::uint8_t>(text[start])));
                add_once(folded.skipped, std::string(name));
            } else if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
                add_once(folded.skipped, "the control character " + code_point_name(code));
            } else {
                add_once(folded.skipped, original + " (" + code_point_name(code) + ")");
            }
        }
    }
    return folded;
}

std::string describe_folding(const FoldedText& folded) {
    std::string words;
    for (std::size_t i = 0; i < folded.replaced.size(); ++i) {
        const auto& [letter, base] = folded.replaced[i];
        words += i == 0 ? "" : ", ";
        if (base.empty()) {
            words += letter + " dropped";
        } else {
            words += letter + (i == 0 ? " typed as " : " as ") + base;
        }
    }
    if (!folded.skipped.empty()) {
        words += words.empty() ? "skipped " : "; skipped ";
        for (std::size_t i = 0; i < folded.skipped.size(); ++i)
            words += (i == 0 ? "" : ", ") + folded.skipped[i];
        words += " (no font has ";
        words += folded.skipped_count == 1 ? "it)" : "them)";
    }
    return words;
}

}  // namespace host
