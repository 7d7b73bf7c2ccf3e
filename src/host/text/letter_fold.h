// Letters the fonts do not have. The fonts draw printable ASCII only: a letter with an accent or
// another mark is typed as its base letter (é as e, Å as A, ß as ss, Ø as O), and a character
// with no base letter (an emoji, a CJK ideograph) is skipped. The table of base letters is data,
// in letter_fold.cpp, and covers every letter of Latin-1 and Latin Extended-A, the letters with a
// mark of Latin Extended-B and Latin Extended Additional, and the fullwidth forms of printable
// ASCII (Ａ as A, ！ as !).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The base letter(s) of `code`, a Unicode code point: "e" for é, "ss" for ß; nullopt when the
// table has none (printable ASCII is its own and is not in the table).
std::optional<std::string_view> base_letters(char32_t code);

// Text made typeable.
struct FoldedText {
    std::string typed;  // printable ASCII only (0x20 to 0x7E)
    // Each letter typed as its base, once, in the order first met: {"é", "e"}.
    std::vector<std::pair<std::string, std::string>> replaced;
    // Each character skipped, once, in the order first met, as a note names it: "😀 (U+1F600)".
    std::vector<std::string> skipped;
    std::size_t skipped_count = 0;  // every skipped character, repeats included

    bool changed() const { return !replaced.empty() || !skipped.empty(); }
};

// Folds UTF-8 `text`: printable ASCII stays, a tab or a line break (LF, CR or CRLF) is typed
// as a space, a letter of the table as its base letters, a combining mark is dropped with the
// letter it marks kept; anything else, and bytes that are no UTF-8, are skipped.
FoldedText fold_text(std::string_view text);

// What a note says of the folding, "" when nothing was folded: "é typed as e, ß as ss;
// skipped 😀 (U+1F600)".
std::string describe_folding(const FoldedText& folded);

}  // namespace host
