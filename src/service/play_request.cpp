/*
 * Turns the JSON body of a play into a message for the sign, in two steps. parse_play_request
 * checks the fields and already builds the message when a message file or a picture was sent.
 * make_message then settles what depends on the library or the clock: it looks up a name, or types
 * the runs through the editor with their live fields filled in. Faults in the input come back as a
 * FieldError that names the field, with a path such as runs[2].text inside runs.
 */
#include "service/play_request.h"

#include <array>
#include <span>

#include "host/keys/keyboard_map.h"
#include "host/text/letter_fold.h"
#include "message/picture.h"
#include "png/png_codec.h"
#include "service/editor_run.h"
#include "service/live_fields.h"

namespace service {
namespace {

using Parsed = std::variant<PlayRequest, FieldError>;
using Made = std::variant<MadeMessage, FieldError>;

FieldError error(std::string field, std::string reason) {
    return FieldError{std::move(field), std::move(reason)};
}

// Strict about its input: a character outside the alphabet, line breaks included, data after '='
// or more than two '=' gives nullopt. Missing padding is accepted, and leftover bits that do not
// fill a byte are dropped. An empty text decodes to no bytes, which is left to the PNG reader to
// judge.
std::optional<std::vector<std::uint8_t>> base64_decode(const std::string& text) {
    // One slot for each byte value, so any character can index it once cast to unsigned char; -1
    // marks those outside the alphabet.
    std::array<int, 256> value{};
    value.fill(-1);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        value[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    std::vector<std::uint8_t> out;
    unsigned bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after the padding
        const int v = value[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        // `count` is how many low bits of `bits` are not written out yet. For "TW", T is 19 and W
        // is 22: bits is 19 * 64 + 22 = 1238 with 12 waiting, so 1238 >> 4 = 77 goes out and 4
        // bits stay for the next character. Bits already written move up and out of the unsigned
        // value, and the mask hides them until then.
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    if (padding > 2) return std::nullopt;
    return out;
}

// Each stage can refuse, and its reason is reported under "picture". The size limits go to the PNG
// reader itself, so a picture that is too large is turned down there and not after the conversion
// to columns.
std::variant<message::Message, FieldError> picture_message(const std::string& base64) {
    const auto bytes = base64_decode(base64);
    if (!bytes) return error("picture", "not base64");
    const io::Result<message::RgbaPicture> decoded =
        png::read_png(std::span<const std::uint8_t>(*bytes), message::kPictureMaxWidth,
                      message::kPictureMaxHeight);
    if (!decoded) return error("picture", decoded.error());
    const io::Result<std::vector<std::uint8_t>> columns = message::picture_columns(*decoded);
    if (!columns) return error("picture", columns.error());
    io::Result<message::Message> inserted =
        message::insert_picture(message::blank_message(), *columns);
    if (!inserted) return error("picture", inserted.error());
    return *inserted;
}

// Where each key typed for the runs came from, to name the field of a refusal.
struct KeyOrigin {
    // Index into both `runs` and `typed_texts`.
    std::size_t run;
    std::size_t character;  // in the text as filled in; npos for the font key
};

// Types the runs one after another into a single editor session, since they share the sign's
// columns. `origins` gets one entry for each key pushed, in step with `run.keys`; that pairing
// lets a bell be traced back to a run and a character.
Made type_runs(const std::vector<TextRun>& runs, std::time_t now) {
    MadeMessage made{message::blank_message(), {}};
    EditorRun run;
    std::vector<KeyOrigin> origins;
    std::vector<std::string> typed_texts;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string field = "runs[" + std::to_string(r) + "].text";
        // Live fields are filled in first, so folding and the fit are judged on the text as it
        // reads at `now`. The same runs can therefore fit at one time and be refused at another.
        auto filled = fill_live_fields(runs[r].text, now);
        if (!filled) return error(field, filled.error());
        const host::FoldedText folded = host::fold_text(*filled);
        // A character that cannot be shown refuses the play, while one replaced by a base letter
        // just adds a warning.
        if (!folded.skipped.empty())
            return error(field, "no glyph and no base letter for " + folded.skipped.front());
        if (!folded.replaced.empty())
            made.warnings.push_back(field + ": " + host::describe_folding(folded));
        // The font key goes in ahead of the text even if the font has not changed, so each run
        // starts with a key that has no character of its own.
        run.keys.push_back(function_key(runs[r].font));
        origins.push_back({r, std::string::npos});
        for (std::size_t c = 0; c < folded.typed.size(); ++c) {
            // The dereference relies on fold_text leaving just characters that have a key in
            // `typed`.
            run.keys.push_back(*host::pair_for_char(folded.typed[c]));
            origins.push_back({r, c});
        }
        typed_texts.push_back(folded.typed);
    }
    const EditorRunResult result = run_editor(run);
    if (!result.bells_after_keys.empty()) {
        // The bell rings for the key typed last before it: that character did not fit.
        const std::size_t typed = result.bells_after_keys.front();
        const KeyOrigin origin = origins[typed == 0 ? 0 : typed - 1];
        const std::string& text = typed_texts[origin.run];
        // A bell on the font key has no character, so the report points at the start of that run's
        // text. Position 0 is valid for substr even if the text is empty.
        const std::size_t at = origin.character == std::string::npos ? 0 : origin.character;
        return error("runs[" + std::to_string(origin.run) + "].text",
                     "does not fit the 288 columns: the sign is full at character " +
                         std::to_string(at + 1) + " (\"" + text.substr(at, 40) + "\")");
    }
    made.message = result.message;
    return made;
}

}  // namespace

// The answer is a phrase to follow the field's name, such as "is empty". Emptiness is tested first
// because name[0] is looked at next. Refusing a leading '.' also rules out "." and "..".
std::optional<std::string> check_name(const std::string& name) {
    if (name.empty()) return "is empty";
    if (name.size() > kLongestName) return "is longer than 64 characters";
    if (name[0] == '.') return "starts with '.'";
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            return "may hold only letters A-Z a-z, digits, '.', '_' and '-'";
    return std::nullopt;
}

std::variant<message::Message, std::string> parse_message_text(const std::string& text) {
    auto parsed = message::parse_message(text);
    if (const auto* bad = std::get_if<message::FormatError>(&parsed))
        return message::describe(*bad, "message");
    return std::get<message::Message>(parsed);
}

// The first fault met ends the parse, and unknown fields are refused so that a misspelt one is not
// silently ignored. nlohmann's default object iterates in key order, so which fault is reported
// does not depend on the order in the body. "key" does not count towards `kinds`, as it goes along
// with any kind of play.
std::variant<PlayRequest, FieldError> parse_play_request(const nlohmann::json& body) {
    if (!body.is_object()) return error("", "the body must be a JSON object");
    PlayRequest request;
    int kinds = 0;
    for (const auto& [field, value] : body.items()) {
        if (field == "key") {
            // The type test has to come first: get<std::string>() throws on any other type, and ||
            // stops before reaching it.
            if (!value.is_string() || value.get<std::string>().empty() ||
                value.get<std::string>().size() > kLongestKey)
                return error("key", "must be a string of 1 to 200 characters");
            request.key = value.get<std::string>();
        } else if (field == "name") {
            ++kinds;
            if (!value.is_string()) return error("name", "must be a string");
            if (auto bad = check_name(value.get<std::string>())) return error("name", *bad);
            request.what = value.get<std::string>();
        } else if (field == "message") {
            ++kinds;
            if (!value.is_string()) return error("message", "must be a string (a message file)");
            auto parsed = parse_message_text(value.get<std::string>());
            if (const auto* bad = std::get_if<std::string>(&parsed)) return error("message", *bad);
            request.what = std::get<message::Message>(parsed);
        } else if (field == "picture") {
            ++kinds;
            if (!value.is_string()) return error("picture", "must be a string (a PNG in base64)");
            auto made = picture_message(value.get<std::string>());
            if (const auto* bad = std::get_if<FieldError>(&made)) return *bad;
            request.what = std::get<message::Message>(made);
        } else if (field == "runs") {
            ++kinds;
            if (!value.is_array() || value.empty() || value.size() > kMostRuns)
                return error("runs", "must be an array of 1 to 288 runs");
            std::vector<TextRun> runs;
            for (std::size_t i = 0; i < value.size(); ++i) {
                const std::string at = "runs[" + std::to_string(i) + "]";
                const nlohmann::json& item = value[i];
                if (!item.is_object()) return error(at, "must be an object {font, text}");
                TextRun run;
                bool has_text = false;
                for (const auto& [name, v] : item.items()) {
                    if (name == "font") {
                        // 1.0 is refused because JSON numbers with a fraction part are not
                        // integers here. The range is tested as long long, before narrowing to
                        // int, so that a huge number cannot wrap round into 1 to 6.
                        if (!v.is_number_integer() || v.get<long long>() < message::kFirstFont ||
                            v.get<long long>() > message::kLastFont)
                            return error(at + ".font", "must be a whole number from 1 to 6");
                        run.font = v.get<int>();
                    } else if (name == "text") {
                        if (!v.is_string()) return error(at + ".text", "must be a string");
                        // Counts bytes of the text as sent, before live fields are filled in.
                        if (v.get<std::string>().size() > kLongestRunText)
                            return error(at + ".text", "is longer than 2000 bytes");
                        run.text = v.get<std::string>();
                        // Tells a missing text from an empty one: a run with "" is accepted, a run
                        // without "text" is not. A missing font keeps the default of TextRun.
                        has_text = true;
                    } else {
                        return error(at + "." + name.substr(0, 40), "is not a field of a run");
                    }
                }
                if (!has_text) return error(at + ".text", "is missing");
                runs.push_back(std::move(run));
            }
            request.what = std::move(runs);
        } else {
            // The unknown name comes from the sender and may be of any length, so just its first
            // 40 bytes are repeated.
            return error(field.substr(0, 40),
                         "is not a field of a play (name, message, picture, runs, key)");
        }
    }
    // Checked after the loop, so a fault inside one field is reported ahead of a wrong number of
    // kinds. With two kinds the later one has overwritten `request.what`, but `kinds` is then 2
    // and the request is refused.
    if (kinds != 1)
        return error("", kinds == 0 ? "a play needs one of name, message, picture or runs"
                                    : "a play takes only one of name, message, picture or runs");
    return request;
}

// The type held in `request.what` picks the path: a string is a library name, a Message is ready
// to use, and runs still have to be typed. parse_play_request checked just the form of a name, so
// a name the library lacks is refused here. Warnings can come from runs alone; the other two paths
// return an empty list.
std::variant<MadeMessage, FieldError> make_message(const PlayRequest& request,
                                                   const LibraryLookup& library, std::time_t now) {
    if (const auto* name = std::get_if<std::string>(&request.what)) {
        const auto found = library(*name);
        if (!found) return error("name", "no message of that name in the library");
        return MadeMessage{*found, {}};
    }
    if (const auto* message = std::get_if<message::Message>(&request.what))
        return MadeMessage{*message, {}};
    return type_runs(std::get<std::vector<TextRun>>(request.what), now);
}

}  // namespace service
