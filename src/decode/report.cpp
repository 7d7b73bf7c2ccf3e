/*
 * Turns a decoded Recording, or one block of it, into text for a person or JSON for a program. The
 * functions build and return strings and keep no state between calls, so a caller can print a
 * block as it comes or ask for the whole report at once. The whole reports are joined from the
 * same pieces as the single ones: text_report() from header, blocks and summary, json_report()
 * from the field lists that the line forms also use. Both forms take their reasons from
 * why_incomplete(), which weighs the measured figures against the limits set at the top.
 */
#include "decode/report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "decode/received_message.h"
#include "decode/signal_format.h"

namespace decode {

// The legend for the '?' that dot_char() gives; it has to change together with that character.
const char* const kUnknownDotMeaning =
    "'?' marks dots that were not received:\n"
    "in a block, those after the point where its tones broke off; in the sign, the\n"
    "screens that no good block gave.";

namespace {

constexpr int kDisplayLines = 4;
// With blocks 0 to 11 this is 3 screens a line. The block count must divide evenly by the lines,
// or the screens left over would not be printed in the summary.
constexpr int kScreensPerLine = kBlockCount / kDisplayLines;
constexpr int kLineColumns = kScreensPerLine * kScreenColumns;
constexpr size_t kLineLimit = 100;  // the report fits a terminal this wide
// When a recording with tones gives no good block, these are worth telling.
constexpr double kOffFrequencyShare = 0.03;
constexpr double kTonePairShare = 0.5;    // of the loudest stretch's power, to be the tones
constexpr double kTonePairLeeway = 0.02;  // between the two tones' shares off
constexpr double kTooLowDbfs = -60;
constexpr double kTimingOffPct = 5;
constexpr double kTooNoisyDb = 8;
constexpr double kSilentDbfs = -90;  // digital silence, or its dither

// Cuts the result at 399 characters, which in JSON would lose closing quotes and braces. Text of
// unbounded length, such as file names and messages, is therefore joined on outside. The values go
// through C varargs: each must match its conversion in the pattern, and a std::string cannot be
// passed.
std::string format(const char* pattern, auto... values) {
    char text[400];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Bit `row` of a column byte is the dot in that row, bit 0 the top one as the rows are printed.
// The known mask is asked first, so a dot that was not received never shows as off.
char dot_char(uint8_t dots, uint8_t known, int row) {
    if (!((known >> row) & 1)) return '?';
    return ((dots >> row) & 1) ? '#' : '.';
}

// Serves both sentences and JSON arrays: "3, 7" fits either, and an empty list gives an empty
// string, which the JSON caller's brackets turn into [].
std::string index_list(const std::vector<int>& indices) {
    std::string text;
    for (size_t i = 0; i < indices.size(); ++i)
        text += (i ? ", " : "") + std::to_string(indices[i]);
    return text;
}

std::string wrapped(const std::string& label, const std::string& text);

// The same for sentences: lines end at a space where one is near the limit.
std::string wrapped_words(const std::string& label, const std::string& text) {
    // The label has to be shorter than kLineLimit, as the subtraction is unsigned. "why: " leaves
    // 95 characters a line.
    const size_t width = kLineLimit - label.size();
    std::string out;
    size_t at = 0;
    while (text.size() - at > width) {
        // The search may hit the space just past the last column, so a line can be filled
        // completely. With a width of 95 and a space at 95, the line takes characters 0 to 94 and
        // the next begins at 96. A space at or before `at` would give an empty line or go
        // backwards, so the text is then cut at the width.
        size_t end = text.rfind(' ', at + width);
        if (end == std::string::npos || end <= at) end = at + width;
        out += (out.empty() ? label : std::string(label.size(), ' ')) + text.substr(at, end - at) +
               "\n";
        // The space at the break is dropped, as the line's end stands for it; after a cut inside a
        // word nothing is skipped. `end` is below text.size() here, so `at` cannot pass the end
        // and the unsigned difference in the loop's condition holds.
        at = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    // What is left fits on one line. A text that never needed a break gets its label here, and an
    // empty one still gives the label.
    return out + (out.empty() ? label : std::string(label.size(), ' ')) + text.substr(at) + "\n";
}

// The cases go from the broadest cause to the narrowest: a recording that could not be decoded,
// input lost before all blocks were good, no tones at all, then single blocks missing. Lost input
// does not matter once the sign is complete, so it is passed over then.
std::string verdict(const Recording& recording) {
    if (!recording.problem.empty()) return "not decoded: " + recording.problem + "\n";
    if (!recording.input_lost.empty() && !recording.complete()) {
        const std::vector<int> missing = recording.missing();
        return wrapped_words("input lost: ", recording.input_lost) +
               (static_cast<int>(missing.size()) == kBlockCount
                    ? "no good block was received\n"
                    : "incomplete: no good block " + index_list(missing) + "\n");
    }
    if (!recording.carrier_heard()) {
        const std::string label = "no signal found: ";
        // no_signal_text() starts with this same label. It is cut off and put back by
        // wrapped_words() so that later lines are indented under the text; the two wordings must
        // stay equal in length. The text is not empty here, since it is empty only when a carrier
        // was heard.
        return wrapped_words(label, no_signal_text(recording).substr(label.size()));
    }
    const std::vector<int> missing = recording.missing();
    if (missing.empty()) return "complete: blocks 0 to 11 all good\n";
    std::string out = "incomplete: no good block " + index_list(missing) + "\n";
    for (const std::string& why : why_incomplete(recording)) out += wrapped_words("why: ", why);
    return out;
}

// The one-word form for JSON. It has no word for a recording with a problem: such a one falls
// through to complete() and the "problem" field carries the cause. Lost input is asked first here,
// ahead of the problem.
const char* verdict_word(const Recording& recording) {
    if (!recording.input_lost.empty() && !recording.complete()) return "input lost";
    if (recording.problem.empty() && !recording.carrier_heard()) return "no signal";
    return recording.complete() ? "complete" : "incomplete";
}

std::string seconds(double s) {
    return format("%.3f s", s);
}

// A negative lost_s means that reading never resumed after the damage; the JSON form writes null
// for the same case.
std::string damage_text(const Damage& damage) {
    std::string text = "damage at " + seconds(damage.at_s) + ": " + damage.what;
    text += damage.lost_s < 0 ? "; nothing after it could be read"
                              : "; " + seconds(damage.lost_s) + " could not be read";
    return text + "\n";
}

// "-3.7 dBFS, tones 689.1 and 1378.1 Hz, timing +0.00 %, SNR 48 dB".
std::string signal_text(const SignalFigures& f) {
    if (!f.measured) return "not measured (too little of it was read)";
    return format("%.1f dBFS, tones %.1f and %.1f Hz, timing %+.2f %%, SNR %.0f dB", f.level_dbfs,
                  f.low_hz, f.high_hz, f.timing_error_pct, f.snr_db);
}

// The words are shared by the text and JSON forms, so a change here alters both outputs.
const char* found_text(const DecodedBlock& block) {
    return block.leader_short ? "leader cut" : "leader heard";
}

// `label` and `text` in lines of at most kLineLimit characters, the later ones indented under
// the first; a UTF-8 sequence is never split.
std::string wrapped(const std::string& label, const std::string& text) {
    const size_t width = kLineLimit - label.size();
    std::string out;
    // The second condition lets an empty text through once, so that the label is still printed on
    // a line of its own.
    for (size_t at = 0; at < text.size() || out.empty();) {
        size_t end = std::min(text.size(), at + width);
        // Steps back while the next line would begin with a continuation byte (binary 10xxxxxx).
        // With "text: " the width is 94 bytes: a three-byte character at 93 to 95 moves `end` from
        // 94 to 93 and goes whole to the next line. At least one byte is kept, so the loop moves
        // on even through a run of stray continuation bytes.
        while (end > at + 1 && end < text.size() &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        out += (out.empty() ? label : std::string(label.size(), ' ')) + text.substr(at, end - at) +
               "\n";
        at = end;
    }
    return out;
}

// The figures as a JSON object, or null when not measured.
std::string json_signal(const SignalFigures& f) {
    // Null keeps a reader from taking figures that were never measured for real ones.
    if (!f.measured) return "null";
    return format(
        "{\"level_dbfs\": %.2f, \"low_hz\": %.2f, \"high_hz\": %.2f, "
        "\"timing_error_pct\": %.3f, \"snr_db\": %.1f}",
        f.level_dbfs, f.low_hz, f.high_hz, f.timing_error_pct, f.snr_db);
}

// JSON string with the escapes JSON requires; bytes that are not UTF-8 become U+FFFD.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            out += format("\\u%04x", c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // The length the lead byte promises: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. Bytes
            // 0x80 to 0xC1 cannot begin a character and give 0. Bytes from 0xF5 up come out as 3
            // and are turned down by the last condition of the next line.
            const int length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool valid = length > 0 && i + length <= text.size() && c < 0xF5;
            // The length was checked against the end of the text before this, so text[i + k] stays
            // inside it.
            for (int k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid) {
                out.append(text, i, length);
                i += length;
            } else {
                // Only the one byte is replaced, and reading goes on at the next. For 0xC3
                // followed by 'A' that gives U+FFFD and then the 'A', where skipping the promised
                // length would lose a good character.
                out += "\\ufffd";
                ++i;
            }
        }
    }
    return out + "\"";
}

const char* json_bool(bool value) {
    return value ? "true" : "false";
}

// The words are part of the JSON output. A value without a case here comes out as "?".
const char* read_by_text(ReadBy by) {
    switch (by) {
        case ReadBy::kCrossings:
            return "crossings";
        case ReadBy::kChanges:
            return "changes";
        case ReadBy::kLessEcho:
            return "less echo";
        case ReadBy::kEqualized:
            return "equalized";
    }
    return "?";
}

// How the block was read and how sure the reading was: {"by", "certainty"}, the certainty null
// when the reading was clear enough not to be weighed.
std::string json_reading(const DecodedBlock& block) {
    std::string out = std::string("{\"by\": \"") + read_by_text(block.read_by) + "\"";
    out += ", \"certainty\": ";
    // JSON has no way to write infinity or NaN, so a certainty that is not finite has to become
    // null.
    out += std::isfinite(block.certainty) ? format("%.1f", block.certainty) : std::string("null");
    return out + "}";
}

// The fields of a block object, without its braces.
std::string json_block_fields(const DecodedBlock& block) {
    // A negative index or control stands for one that was not read and is written as null, so that
    // a reader cannot take -1 for a number from the tape or air.
    std::string out = "\"index\": " + (block.index >= 0 ? std::to_string(block.index) : "null");
    out += ", \"control\": " + (block.control >= 0 ? std::to_string(block.control) : "null");
    out += std::string(", \"last\": ") + json_bool(block.last);
    out += std::string(", \"checksum_ok\": ") + json_bool(block.checksum_ok);
    out += ", \"status\": " + json_string(status_text(block.status));
    out += format(", \"start_s\": %.4f", block.start_s);
    out += format(", \"bytes\": %d", block.bytes_received);
    out += format(", \"leader_s\": %.4f", block.leader_s);
    out += std::string(", \"leader_short\": ") + json_bool(block.leader_short);
    out += std::string(", \"found\": \"") + found_text(block) + "\"";
    out += ", \"signal\": " + json_signal(block.signal);
    out += format(", \"speed\": %.4f", block.speed);
    out += ", \"reading\": " + json_reading(block);
    // Each column is a decimal number with bit 0 as its top row. The known mask is not written:
    // "bytes" tells how much of the block was received.
    out += ", \"columns\": [";
    for (int c = 0; c < kScreenColumns; ++c)
        out += (c ? ", " : "") + std::to_string(block.image.dots[c]);
    return out + "]";
}

// The fields that describe the whole recording, without braces.
std::string json_recording_fields(const std::string& file, const Recording& recording) {
    // Gives the fields without braces so that json_report() can add its blocks after them and
    // json_summary_line() its type before them.
    std::string out = "\"file\": " + json_string(file);
    out += format(", \"rate\": %.0f", recording.rate_hz);
    out += std::string(", \"complete\": ") + json_bool(recording.complete());
    // This key is there only when there is a problem, unlike those that are written as null or as
    // an empty list.
    if (!recording.problem.empty()) out += ", \"problem\": " + json_string(recording.problem);
    out += ", \"missing\": [" + index_list(recording.missing()) + "]";
    const message::GlyphReading reading = received_message(recording);
    out += ", \"text\": " + json_string(reading.text) + ", \"text_runs\": [";
    for (std::size_t i = 0; i < reading.runs.size(); ++i)
        out += (i ? ", " : "") + format("{\"font\": %d, \"text\": ", reading.runs[i].font) +
               json_string(reading.runs[i].text) + "}";
    out += "]";
    out += format(", \"channels\": %d, \"channel\": %d", recording.channels, recording.channel);
    out += format(", \"duration_s\": %.4f", recording.duration_s);
    out += format(", \"blocks_found\": %d", recording.blocks_found());
    out += ", \"damage\": [";
    for (size_t i = 0; i < recording.damage.size(); ++i) {
        const Damage& damage = recording.damage[i];
        out += format("%s{\"at_s\": %.4f, \"lost_s\": ", i ? ", " : "", damage.at_s);
        // Null means that nothing after the damage could be read, as opposed to 0, where no time
        // was lost.
        out += damage.lost_s < 0 ? std::string("null") : format("%.4f", damage.lost_s);
        out += ", \"what\": " + json_string(damage.what) + "}";
    }
    out += std::string("], \"verdict\": \"") + verdict_word(recording) + "\", \"why\": [";
    // The list is empty for a complete recording, and also for one with a problem or without a
    // carrier; there the verdict and the problem tell the cause.
    const std::vector<std::string> why = why_incomplete(recording);
    for (size_t i = 0; i < why.size(); ++i) out += (i ? ", " : "") + json_string(why[i]);
    out += "], \"signal\": " + json_signal(recording.signal());
    const Hearing& heard = recording.hearing;
    out += format(", \"heard\": {\"loudest_dbfs\": %.2f, \"strongest_hz\": [", heard.loudest_dbfs);
    for (size_t i = 0; i < heard.strongest_hz.size(); ++i)
        out += format("%s%.0f", i ? ", " : "", heard.strongest_hz[i]);
    out += format(
        "], \"low_tone_s\": %.3f, \"high_tone_s\": %.3f, \"low_hz\": %.2f, "
        "\"high_hz\": %.2f, \"tone_pair_hz\": [%.1f, %.1f], \"tone_pair_share\": %.3f}",
        heard.low_tone_s, heard.high_tone_s, heard.low_heard_hz, heard.high_heard_hz,
        heard.tone_pair_hz[0], heard.tone_pair_hz[1], heard.tone_pair_share);
    return out;
}

// The longest a byte lasts (four pairs of ones), and the opening after the leader, in seconds.
constexpr double kLongestByteS =
    4 * (kLowOneCycles * kLowCycleSamples + kHighOneCycles * kHighCycleSamples) / kNominalRateHz;
// Six cycles of the low tone at the nominal rate; block_cut_by_end() stretches it by the block's
// speed.
constexpr double kOpeningS = 6 * kLowCycleSamples / kNominalRateHz;
// Kept apart from -1, which means that a block was cut but its index is not known.
constexpr int kNoBlockCut = -2;

// When the recording ends inside its last block (which broke off there: the end comes before
// the byte after those read could have ended), that block's index (-1 when its control byte was
// not read and no block before it tells it); else kNoBlockCut.
int block_cut_by_end(const Recording& recording) {
    if (recording.blocks.empty()) return kNoBlockCut;
    const DecodedBlock& last = recording.blocks.back();
    // The latest moment the byte after those read could end: the leader, the opening and one byte
    // more than was read, each byte at its longest. After 5 bytes it allows six byte lengths. The
    // leader is left out of the scaling by speed because leader_s is already in seconds of the
    // recording. If the recording runs on beyond this, something else broke the block off.
    const double latest_end = last.start_s + last.leader_s +
                              (kOpeningS + (last.bytes_received + 1) * kLongestByteS) * last.speed;
    if (last.status != BlockStatus::kIncomplete || recording.duration_s > latest_end)
        return kNoBlockCut;
    if (last.index >= 0) return last.index;
    // Takes the nearest earlier block whose index was read and counts one on: after block 4 the
    // cut one is taken as 5. After block 11 there is no next index, so it stays unknown.
    for (auto it = recording.blocks.rbegin() + 1; it != recording.blocks.rend(); ++it)
        if (it->index >= 0) return it->index + 1 < kBlockCount ? it->index + 1 : -1;
    return -1;
}

}  // namespace

// Empty when a carrier was heard. verdict() relies on the opening words, so they must stay in step
// with its label.
std::string no_signal_text(const Recording& recording) {
    if (recording.carrier_heard()) return "";
    const Hearing& heard = recording.hearing;
    std::string out =
        "no signal found: no tones near 689 and 1378 Hz; the loudest tenth of a "
        "second was at " +
        format("%.1f dBFS", heard.loudest_dbfs);
    // At this level strongest frequencies would say nothing about a sender, so the text ends with
    // a hint about the input.
    if (heard.loudest_dbfs <= kSilentDbfs) return out + " (silence: is the right input chosen?)";
    if (!heard.strongest_hz.empty()) {
        out += heard.strongest_hz.size() == 1 ? ", its strongest frequency "
                                              : ", its strongest frequencies ";
        // Joins the values as in a sentence: three of them give "50, 100 and 150", a single one
        // stands alone.
        for (size_t i = 0; i < heard.strongest_hz.size(); ++i)
            out += format("%s%.0f",
                          i == 0                               ? ""
                          : i + 1 == heard.strongest_hz.size() ? " and "
                                                               : ", ",
                          heard.strongest_hz[i]);
        out += " Hz";
    }
    return out;
}

// Gathers the reasons for missing blocks, several if several apply, as sentences without a label
// or line breaks. The order matters in one place: the general reason at the end is given only if
// the checks before it found nothing but doubtful blocks, so a new check belongs above it.
std::vector<std::string> why_incomplete(const Recording& recording) {
    std::vector<std::string> why;
    if (!recording.problem.empty() || !recording.carrier_heard() || recording.complete())
        return why;
    std::vector<int> doubtful;
    const std::array<bool, kBlockCount> unsure = recording.sign_doubtful();
    for (int i = 0; i < kBlockCount; ++i)
        if (unsure[i]) doubtful.push_back(i);
    if (!doubtful.empty())
        why.push_back(
            std::string(doubtful.size() == 1 ? "block " : "blocks ") + index_list(doubtful) +
            (doubtful.size() == 1 ? " is" : " are") +
            " doubtful: the checksum holds, but it would hold too for bits wrong together in "
            "one place of two bytes, or for a reading slipped by a pair of bits, and the "
            "recording does not rule that out; the sign would show what was read. Record again "
            "closer to the speaker, or in a quieter room");
    // Compared with kNoBlockCut and not with zero, because -1 also means a cut block, only without
    // a number to name. A cut implies at least one block, so back() is valid.
    if (const int cut = block_cut_by_end(recording); cut != kNoBlockCut) {
        const DecodedBlock& last = recording.blocks.back();
        why.push_back(
            (cut >= 0 ? format("the recording ends during block %d", cut)
                      : std::string("the recording ends during a block")) +
            format(", after %d of its 24 bytes: let the recording run until the transfer ends",
                   last.bytes_received));
    }
    // The sign tells which tone is weak: above zero the low one, below zero the high one. Zero
    // means there is nothing to report.
    if (const double gap = recording.weak_tone_db(); gap != 0)
        why.push_back(
            format("the %s tone is %.0f dB under the %s one: the audio path cuts one tone (a "
                   "loudspeaker's bass, a filter or an equalizer set against it); bring the two to "
                   "about one level",
                   gap > 0 ? "low" : "high", std::abs(gap), gap > 0 ? "high" : "low"));
    const Hearing& heard = recording.hearing;
    const SignalFigures figures = recording.signal();
    // The figures measured on blocks come first; without them the tones heard in the recording at
    // large have to do.
    double low = figures.measured ? figures.low_hz : heard.low_heard_hz;
    double high = figures.measured ? figures.high_hz : heard.high_heard_hz;
    // Without a block, the tones are the pair that holds most of the loudest stretch.
    if (!figures.measured && heard.tone_pair_share > kTonePairShare) {
        low = heard.tone_pair_hz[0];
        high = heard.tone_pair_hz[1];
    }
    // The high tone is nominally twice the low one, so its offset is taken from twice kLowToneHz.
    const double low_off = low - kLowToneHz, high_off = high - 2 * kLowToneHz;
    // Off frequency the way a wrong rate or speed makes it: both tones, by the same factor
    // (noise pulls the tones heard apart instead).
    const double low_share = low_off / kLowToneHz, high_share = high_off / (2 * kLowToneHz);
    // Heard at 724 and 1447 Hz, both tones are about 5 % high: the shares differ by less than 0.02
    // and their mean is over 0.03, so it is reported. At 724 and 1378 Hz the shares are 5 % and 0,
    // too far apart for one common factor. A tone not heard is 0 Hz, and two of those would agree
    // at -100 %, hence the tests above zero.
    if (low > 0 && high > 0 && std::abs(low_share - high_share) < kTonePairLeeway &&
        std::abs(low_share + high_share) / 2 > kOffFrequencyShare)
        why.push_back(
            format("the tones are off frequency: heard at %.0f and %.0f Hz, %+.0f and "
                   "%+.0f Hz from 689 and 1378 Hz (a wrong sample rate in the file, or "
                   "a recording sped up or slowed down)",
                   low, high, low_off, high_off));
    // Without a measured block the loudest stretch stands in for the level, so a recording too
    // faint to give blocks still gets this advice.
    const double level = figures.measured ? figures.level_dbfs : heard.loudest_dbfs;
    if (level < kTooLowDbfs)
        why.push_back(
            format("the level is too low (%.1f dBFS): turn the sender's volume or the "
                   "input gain up",
                   level));
    if (figures.measured && std::abs(figures.timing_error_pct) > kTimingOffPct)
        why.push_back(
            format("the timing is off by %+.1f %%: the recording runs too fast or too "
                   "slow, or its sample rate is wrong",
                   figures.timing_error_pct));
    if (figures.measured && figures.snr_db < kTooNoisyDb)
        why.push_back(
            format("too much noise (SNR %.0f dB): move the microphone closer to the "
                   "speaker, turn the sender up, or record somewhere quieter",
                   figures.snr_db));
    // True when no reason but the doubtful one was found and more blocks are missing than that one
    // names. With 3 and 7 missing and only 3 doubtful, 2 is more than 1 and a general reason is
    // added; with 3 alone missing and doubtful, nothing more is said.
    if (why.size() == (doubtful.empty() ? 0u : 1u) &&
        recording.missing().size() > doubtful.size()) {
        // The time given is twice the shorter of the two tones' times, so that one tone sounding
        // alone does not count: 10 s of low and 1 s of high give 2.0 s.
        if (recording.blocks_found() == 0)
            why.push_back(
                format("tones were heard for %.1f s, but no block's opening: the "
                       "recording may begin after the transfer did, or echoes or a "
                       "codec bent the tones past reading",
                       std::min(heard.low_tone_s, heard.high_tone_s) * 2));
        else
            why.push_back(
                "blocks break off or fail their checksums: echoes, a speech codec, "
                "dropouts or clipping may have bent the tones; try a direct cable, a "
                "lower volume, or the microphone closer to the speaker");
    }
    return why;
}

std::string text_header(const std::string& file, const Recording& recording) {
    return file + ": " + format("%.0f Hz, ", recording.rate_hz) +
           (recording.channels == 1 ? std::string("1 channel")
                                    : format("%d channels", recording.channels)) +
           "\n";
}

std::string text_block(const DecodedBlock& block) {
    std::string out =
        "\nblock " + (block.index >= 0 ? std::to_string(block.index) : std::string("?"));
    out += block.control >= 0 ? format(": control 0x%02X", block.control) : ": control ?";
    out += block.last ? ", last" : ", not last";
    // The checksum is called bad only when all the bytes arrived; a block that broke off has none
    // to judge.
    out += block.checksum_ok                     ? ", checksum ok"
           : block.bytes_received == kFrameBytes ? ", checksum bad"
                                                 : ", checksum not received";
    out += ", start " + seconds(block.start_s) + "\n";
    if (block.status == BlockStatus::kIncomplete)
        out += format("  -- incomplete after %d of 24 bytes\n", block.bytes_received);
    else if (block.status == BlockStatus::kDoubtful)
        out += std::string(
                   "  -- doubtful: its checksum holds, but the recording does not tell its frame\n"
                   "     from another that the checksum passes too; not counted good") +
               (std::isfinite(block.certainty) ? format(" (certainty %.1f)", block.certainty)
                                               : std::string()) +
               "\n";
    else if (block.status != BlockStatus::kOk)
        out += std::string("  -- ") + status_text(block.status) + "\n";
    // Independent of the status above: a block can be good and still have a short leader.
    if (block.leader_short)
        out += "  -- short leader: " + seconds(block.leader_s) +
               " of quiet before its tones (the sign may need the full leader)\n";
    // The image is stored by columns with a bit for each row, so printing line by line takes the
    // rows in the outer loop.
    for (int row = 0; row < kDotRows; ++row) {
        for (int c = 0; c < kScreenColumns; ++c)
            out += dot_char(block.image.dots[c], block.image.known[c], row);
        out += "\n";
    }
    return out + "signal: " + signal_text(block.signal) + ", " + found_text(block) + "\n";
}

std::string text_summary(const std::string& file, const Recording& recording) {
    std::string out = "\n" + file + ": " + seconds(recording.duration_s) +
                      format(", %d blocks found", recording.blocks_found());
    if (recording.channels > 1)
        out += format(" in channel %d of %d", recording.channel, recording.channels);
    out += "\n";
    if (const SignalFigures figures = recording.signal(); figures.measured)
        out += "signal: " + signal_text(figures) + " (means; SNR lowest)\n";
    for (const Damage& damage : recording.damage) out += damage_text(damage);
    const SignColumns sign = recording.sign();
    const auto known = recording.sign_known();
    for (int line = 0; line < kDisplayLines; ++line) {
        const int first = line * kScreensPerLine;
        out += format("sign, line %d of %d (screens %d to %d):\n", line + 1, kDisplayLines, first,
                      first + kScreensPerLine - 1);
        for (int row = 0; row < kDotRows; ++row) {
            // `c` counts columns over the whole sign, so c / kScreenColumns is the screen it lies
            // in. What is known is kept per screen, so the mask has the seven bits of a column all
            // set or all clear.
            for (int c = line * kLineColumns; c < (line + 1) * kLineColumns; ++c)
                out += dot_char(sign[c], known[c / kScreenColumns] ? 0x7F : 0, row);
            out += "\n";
        }
    }
    // wrapped() and not wrapped_words(): the received text must keep its spaces, and
    // wrapped_words() drops one at each break.
    out += wrapped("text: ", text_with_fonts(received_message(recording)));
    return out + verdict(recording);
}

// Gives the same text as the header, each block and the summary printed one after another, so
// output printed as it comes and the report agree.
std::string text_report(const std::string& file, const Recording& recording) {
    std::string out = text_header(file, recording);
    for (const DecodedBlock& block : recording.blocks) out += text_block(block);
    return out + text_summary(file, recording);
}

std::string json_report(const std::string& file, const Recording& recording) {
    std::string out = "{" + json_recording_fields(file, recording) + ", \"blocks\": [";
    for (size_t b = 0; b < recording.blocks.size(); ++b)
        out += (b ? ",\n  {" : "\n  {") + json_block_fields(recording.blocks[b]) + "}";
    // With blocks, each stands on its own line and the closing bracket on another; without any,
    // the list closes at once as [].
    out += recording.blocks.empty() ? "]}\n" : "\n]}\n";
    return out;
}

// One object on one line, with a type that tells it from the carrier and summary lines in the same
// stream.
std::string json_block_line(const DecodedBlock& block) {
    return "{\"type\": \"block\", " + json_block_fields(block) + "}\n";
}

// The level is printed for the start only; at the end level_dbfs is ignored.
std::string text_carrier(bool start, double at_s, double level_dbfs) {
    if (start) return format("\ncarrier heard at %.3f s, %.1f dBFS\n", at_s, level_dbfs);
    return format("\ncarrier gone at %.3f s\n", at_s);
}

// Unlike the text form, this writes the level for both states, so the fields are the same in each
// line.
std::string json_carrier_line(bool start, double at_s, double level_dbfs) {
    return format(
        "{\"type\": \"carrier\", \"state\": \"%s\", \"at_s\": %.4f, "
        "\"level_dbfs\": %.2f}\n",
        start ? "start" : "end", at_s, level_dbfs);
}

// Carries the fields of the whole recording but not the blocks, which json_block_line() gives one
// at a time.
std::string json_summary_line(const std::string& file, const Recording& recording) {
    return "{\"type\": \"summary\", " + json_recording_fields(file, recording) + "}\n";
}

}  // namespace decode
