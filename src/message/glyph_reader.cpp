#include "message/glyph_reader.h"

#include <algorithm>
#include <optional>
#include <span>

#include "model/font_tables.h"

namespace message {

namespace {

constexpr int kNoFont = 0;  // the reading's state before its first character
constexpr int kFontStates = model::kFontCount + 1;

struct Glyph {
    int font = kFirstFont;
    char code = ' ';
    int width = 0;
    std::array<std::uint8_t, model::kMaxGlyphWidth> dots{};  // without the marker

    bool same_columns(const Glyph& other) const {
        return width == other.width && dots == other.dots;
    }
};

// Every glyph of the six fonts, font by font in code order.
const std::vector<Glyph>& all_glyphs() {
    static const std::vector<Glyph> glyphs = [] {
        std::vector<Glyph> list;
        for (int f = 0; f < model::kFontCount; ++f) {
            const model::FontTable& table = *model::kFontTables[static_cast<std::size_t>(f)];
            for (int code = model::kFirstGlyphCode; code <= model::kLastGlyphCode; ++code) {
                const std::uint8_t* entry =
                    &table[static_cast<std::size_t>(code - model::kFirstGlyphCode) *
                           model::kFontEntryBytes];
                Glyph g;
                g.font = f + 1;
                g.code = static_cast<char>(code);
                g.width = entry[0];
                for (int c = 0; c < g.width; ++c)
                    g.dots[static_cast<std::size_t>(c)] = entry[1 + c] & kDotBits;
                list.push_back(g);
            }
        }
        return list;
    }();
    return glyphs;
}

// The glyphs by the dots of their first column, in the order of all_glyphs().
const std::array<std::vector<const Glyph*>, kDotBits + 1>& glyphs_by_first_column() {
    static const auto index = [] {
        std::array<std::vector<const Glyph*>, kDotBits + 1> by_first;
        for (const Glyph& g : all_glyphs()) by_first[g.dots[0]].push_back(&g);
        return by_first;
    }();
    return index;
}

// How good a reading of the columns so far is: the most columns explained as characters, then
// the fewest changes of font, then the fewest characters (longer glyphs over pieces). Only
// columns that need explaining count: a lit one, or an unlit one with a lit one ahead of it. A
// glyph's blank columns past the last lit one explain nothing, so that a reading that explains
// every column of the text is not beaten by one that leaves a gap in it but covers the blank
// columns after the text with a wide glyph.
struct Score {
    int explained = -1;  // -1: no reading reaches here
    int switches = 0;
    int characters = 0;

    bool reached() const { return explained >= 0; }
    bool better_than(const Score& o) const {
        if (explained != o.explained) return explained > o.explained;
        if (switches != o.switches) return switches < o.switches;
        return characters < o.characters;
    }
};

enum class Step { kUnreadable, kBlank, kNoGlyph, kCharacter };

struct Back {
    int from = 0;
    int from_font = kNoFont;
    Step step = Step::kBlank;
    const Glyph* glyph = nullptr;
};

struct ReadStep {
    int column;
    Step step;
    const Glyph* glyph;
};

// Whether `g` stands at column `p`: its columns received and equal, and its spacing column
// received and unlit unless it falls off the end of the message.
bool glyph_at(const Glyph& g, int p, const std::array<std::uint8_t, kColumns>& dots,
              const std::array<bool, kColumns>& readable) {
    if (p + g.width > kColumns) return false;
    for (int c = 0; c < g.width; ++c)
        if (!readable[p + c] || (dots[p + c] & kDotBits) != g.dots[static_cast<std::size_t>(c)])
            return false;
    const int spacing = p + g.width;
    return spacing == kColumns || (readable[spacing] && (dots[spacing] & kDotBits) == 0);
}

// The best reading, as its steps in column order.
std::vector<ReadStep> best_reading(const std::array<std::uint8_t, kColumns>& dots,
                                   const std::array<bool, kColumns>& readable) {
    // lit_ahead[p]: a received lit column follows p before the next column not received. A
    // space counts only there: unlit columns after the last character are blank, not spaces.
    std::array<bool, kColumns + 1> lit_ahead{};
    for (int p = kColumns - 1; p >= 0; --p)
        lit_ahead[p] = readable[p] && p + 1 < kColumns && readable[p + 1] &&
                       ((dots[p + 1] & kDotBits) != 0 || lit_ahead[p + 1]);

    // needed_before[p]: how many of the columns before p need explaining.
    std::array<int, kColumns + 1> needed_before{};
    for (int p = 0; p < kColumns; ++p)
        needed_before[p + 1] =
            needed_before[p] + (readable[p] && ((dots[p] & kDotBits) != 0 || lit_ahead[p]));

    std::vector<std::array<Score, kFontStates>> score(kColumns + 1);
    std::vector<std::array<Back, kFontStates>> back(kColumns + 1);
    score[0][kNoFont].explained = 0;
    const auto relax = [&](int to, int font, Score s, Back b) {
        if (!score[to][font].reached() || s.better_than(score[to][font])) {
            score[to][font] = s;
            back[to][font] = b;
        }
    };
    std::vector<const Glyph*> here;
    for (int p = 0; p < kColumns; ++p) {
        here.clear();
        if (readable[p])
            for (const Glyph* g : glyphs_by_first_column()[dots[p] & kDotBits])
                if ((g->code != ' ' || lit_ahead[p]) && glyph_at(*g, p, dots, readable))
                    here.push_back(g);
        const Step single = !readable[p]                ? Step::kUnreadable
                            : (dots[p] & kDotBits) == 0 ? Step::kBlank
                                                        : Step::kNoGlyph;
        for (int f = 0; f < kFontStates; ++f) {
            const Score s = score[p][f];
            if (!s.reached()) continue;
            relax(p + 1, f, s, {p, f, single, nullptr});
            for (const Glyph* g : here) {
                const int to = std::min(p + g->width + 1, kColumns);
                Score next = s;
                next.explained += needed_before[to] - needed_before[p];
                next.switches += f != kNoFont && f != g->font;
                next.characters += 1;
                relax(to, g->font, next, {p, f, Step::kCharacter, g});
            }
        }
    }
    int font = kNoFont;
    for (int f = 1; f < kFontStates; ++f)
        if (score[kColumns][f].reached() && score[kColumns][f].better_than(score[kColumns][font]))
            font = f;
    std::vector<ReadStep> steps;
    for (int p = kColumns; p > 0;) {
        const Back& b = back[p][font];
        steps.push_back({b.from, b.step, b.glyph});
        p = b.from;
        font = b.from_font;
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

// The fonts that hold a glyph with exactly these columns.
std::array<bool, kFontStates> fonts_with(const Glyph& glyph) {
    std::array<bool, kFontStates> fonts{};
    for (const Glyph& g : all_glyphs())
        if (g.same_columns(glyph)) fonts[static_cast<std::size_t>(g.font)] = true;
    return fonts;
}

// The character font `font` has for these columns (the lowest code of the font that has them).
char code_in(int font, const Glyph& glyph) {
    for (const Glyph& g : all_glyphs())
        if (g.font == font && g.same_columns(glyph)) return g.code;
    return glyph.code;
}

// The font each character step is read in (0 for the other steps). A glyph that several fonts
// share takes the font of its word: inside a word the font of the character before it while that
// font has it; at the start of a word (or where that font lacks it) the font that most of the
// word's next characters share in a row. A space goes on in the font of the character before it.
// Ties go to the font read so far, then the message's font, then the font the reading found.
std::vector<int> character_fonts(const std::vector<ReadStep>& steps, int majority) {
    std::vector<std::array<bool, kFontStates>> sets(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].step == Step::kCharacter) sets[i] = fonts_with(*steps[i].glyph);
    const auto in_word = [&](std::size_t i) {
        return steps[i].step == Step::kCharacter && steps[i].glyph->code != ' ';
    };
    // How many characters from i on, within the word, font f has.
    const auto run_in = [&](std::size_t i, int f) {
        int run = 0;
        for (std::size_t k = i; k < steps.size() && in_word(k) && sets[k][f]; ++k) ++run;
        return run;
    };
    std::vector<int> fonts(steps.size(), kNoFont);
    int current = majority;
    bool word_goes_on = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].step != Step::kCharacter) {
            word_goes_on = false;
            continue;
        }
        const auto& has = sets[i];
        const int found = steps[i].glyph->font;
        int font = has[current] ? current : has[majority] ? majority : found;
        if (in_word(i) && !(word_goes_on && has[current])) {
            int best = run_in(i, font);
            for (int f = kFirstFont; f <= kLastFont; ++f)
                if (const int run = run_in(i, f); run > best) {
                    best = run;
                    font = f;
                }
        }
        fonts[i] = font;
        current = font;
        word_goes_on = in_word(i);
    }
    return fonts;
}

// A picture character read back: columns `first` to `last`.
struct PictureStretch {
    int first = 0;
    int last = 0;
};

// Where the columns hold a picture (a PNG put in, or text drawn in a font of the user's) rather
// than glyphs: lit columns that no glyph reads, each within a glyph and its spacing column of
// the next, over more columns than the widest glyph has. The stretch runs from the first such
// column to the last (and over a glyph right after it), and whatever glyphs the reading found
// between them are pieces of it. A column not received ends a stretch.
std::vector<PictureStretch> picture_stretches(const std::vector<ReadStep>& steps) {
    constexpr int kMostColumnsBetween = model::kMaxGlyphWidth + 1;
    std::vector<PictureStretch> stretches;
    std::optional<PictureStretch> open;
    const auto close = [&] {
        if (open && open->last - open->first + 1 > model::kMaxGlyphWidth)
            stretches.push_back(*open);
        open.reset();
    };
    for (const ReadStep& s : steps) {
        if (s.step == Step::kUnreadable) close();
        // Typed glyphs stand apart by their spacing column: one right after a lit column of
        // the picture is a piece of it (a space is not: it may follow right after a picture).
        if (open && s.step == Step::kCharacter && s.glyph->code != ' ' &&
            s.column == open->last + 1)
            open->last = s.column + s.glyph->width - 1;
        if (s.step != Step::kNoGlyph) continue;
        if (open && s.column - open->last > kMostColumnsBetween) close();
        if (!open) open = PictureStretch{s.column, s.column};
        open->last = s.column;
    }
    close();
    return stretches;
}

}  // namespace

GlyphReading read_glyphs(const std::array<std::uint8_t, kColumns>& dots,
                         const std::array<bool, kColumns>& readable) {
    std::vector<ReadStep> steps = best_reading(dots, readable);
    // Glyphs read inside a picture are pieces of it: they neither vote for a font nor set one.
    const std::vector<PictureStretch> pictures = picture_stretches(steps);
    for (ReadStep& s : steps)
        for (const PictureStretch& p : pictures)
            if (s.column >= p.first && s.column <= p.last) s = {s.column, Step::kNoGlyph, nullptr};

    // The message's font is the one most characters can be read in.
    std::array<int, kFontStates> votes{};
    for (const ReadStep& s : steps) {
        if (s.step != Step::kCharacter) continue;
        const auto fonts = fonts_with(*s.glyph);
        for (int f = 1; f < kFontStates; ++f) votes[static_cast<std::size_t>(f)] += fonts[f];
    }
    int majority = kFirstFont;
    for (int f = kFirstFont; f <= kLastFont; ++f)
        if (votes[static_cast<std::size_t>(f)] > votes[static_cast<std::size_t>(majority)])
            majority = f;

    GlyphReading reading;
    Message& m = reading.message;
    m.columns.fill(kBlankColumn);
    m.font = majority;
    int end = 0;  // the column after the last character
    const auto append = [&](int font, char c) {
        if (reading.runs.empty() || reading.runs.back().font != font)
            reading.runs.push_back({font, ""});
        reading.runs.back().text += c;
        reading.text += c;
    };
    const std::vector<int> fonts = character_fonts(steps, majority);
    std::size_t next_picture = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ReadStep& s = steps[i];
        const int current = reading.runs.empty() ? majority : reading.runs.back().font;
        if (next_picture < pictures.size() && s.column >= pictures[next_picture].first) {
            // One character, its dots as received, the steps inside it passed over.
            const PictureStretch& p = pictures[next_picture++];
            for (int c = p.first; c <= p.last; ++c) m.columns[c] = dots[c] & kDotBits;
            m.columns[p.first] |= model::kMarker;
            const std::string words =
                "[picture, " + std::to_string(p.last - p.first + 1) + " columns]";
            if (reading.runs.empty() || reading.runs.back().font != current)
                reading.runs.push_back({current, ""});
            reading.runs.back().text += words;
            reading.text += words;
            end = p.last + 1;
            while (i + 1 < steps.size() && steps[i + 1].column <= p.last) ++i;
        } else if (s.step == Step::kNoGlyph) {
            m.columns[s.column] = static_cast<std::uint8_t>(model::kMarker | dots[s.column]);
            append(current, '?');
            end = s.column + 1;
        } else if (s.step == Step::kCharacter) {
            const Glyph& g = *s.glyph;
            for (int c = 0; c < g.width; ++c)
                m.columns[s.column + c] = g.dots[static_cast<std::size_t>(c)];
            m.columns[s.column] |= model::kMarker;
            end = std::min(s.column + g.width + 1, kColumns);
            if (end > s.column + g.width) m.columns[s.column + g.width] = kSpacingColumn;
            append(fonts[i], code_in(fonts[i], g));
        }
    }
    m.cursor = std::min(end, kLastColumn);
    return reading;
}

}  // namespace message
