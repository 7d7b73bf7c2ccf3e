#include "message/glyph_reader.h"

#include <algorithm>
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
// the fewest changes of font, then the fewest characters (longer glyphs over pieces).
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
                next.explained += to - p;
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

}  // namespace

GlyphReading read_glyphs(const std::array<std::uint8_t, kColumns>& dots,
                         const std::array<bool, kColumns>& readable) {
    const std::vector<ReadStep> steps = best_reading(dots, readable);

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
    for (const ReadStep& s : steps) {
        const int current = reading.runs.empty() ? majority : reading.runs.back().font;
        if (s.step == Step::kNoGlyph) {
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
            // A run goes on in its font while the glyph is in it, else the message's font, else
            // the font the reading found.
            const auto fonts = fonts_with(g);
            const int font = fonts[current] ? current : fonts[majority] ? majority : g.font;
            append(font, code_in(font, g));
        }
    }
    m.cursor = std::min(end, kLastColumn);
    return reading;
}

}  // namespace message
