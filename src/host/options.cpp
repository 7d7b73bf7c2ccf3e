/*
 * Turns the argument list into a checked Options record, or into the words that say why it cannot.
 * The arguments are first split by the option table's specs, then each given value is stored in
 * its field, and last the options are judged as a set, since some need or exclude others. One
 * static table ties each option name to a flag, a path field or a value parser, and it also serves
 * the setting of a single option by name, which skips the checks across options. The value parsers
 * share one convention: nullopt means accepted, a string is the complaint.
 */
#include "host/options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "data_area.h"
#include "host/playback/output_level.h"
#include "io/command_line.h"
#include "io/words.h"

namespace host {

namespace {

// Used for both the range check and its message in parse_scale; the --scale row of kOptions and
// the help text spell the 16 out by hand, so change them together.
constexpr int kMaxScale = 16;

// Needs the 0x prefix and one to `max_digits` digits after it; leading zeros count, so with a
// limit of 3 "0x220" gives 0x220 but "0x0220" is refused. The callers' limits of 3 and 4 digits
// keep the result within 16 bits, which makes their casts to uint16_t lossless.
std::optional<unsigned long> parse_hex(const std::string& text, std::size_t max_digits) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    const std::string digits = text.substr(2);
    if (digits.empty() || digits.size() > max_digits) return std::nullopt;
    // strtoul alone would accept a sign, leading blanks or a second 0x and would stop quietly at a
    // bad character, so each digit is checked first. The cast matters because isxdigit is
    // undefined for negative char values.
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return std::strtoul(digits.c_str(), nullptr, 16);
}

std::optional<std::string> parse_sound_card(const std::string& value, Options& o) {
    if (value == "none") {
        // An empty base is how "no card" is stored; check_run_kind refuses --play on that ground.
        o.sound_card_base.reset();
        return std::nullopt;
    }
    const std::optional<unsigned long> base = parse_hex(value, 3);
    if (!base || (*base != 0x220 && *base != 0x240 && *base != 0x260 && *base != 0x280))
        return "--sound-card takes 0x220, 0x240, 0x260, 0x280 or none, not " +
               io::quoted_token(value);
    o.sound_card_base = static_cast<std::uint16_t>(*base);
    return std::nullopt;
}

std::optional<std::string> parse_data_segment(const std::string& value, Options& o) {
    const std::optional<unsigned long> segment = parse_hex(value, 4);
    if (!segment) return "--data-segment takes a segment as 0xSSSS, not " + io::quoted_token(value);
    // The form is right by now, but not each segment is usable: data_area_segment_error decides,
    // and its reason is put behind the option and the value as typed. The field changes only after
    // both checks pass.
    if (std::optional<std::string> why =
            data_area_segment_error(static_cast<std::uint16_t>(*segment)))
        return "--data-segment " + value + ": " + *why;
    o.data_segment = static_cast<std::uint16_t>(*segment);
    return std::nullopt;
}

std::optional<std::string> parse_scale(const std::string& value, Options& o) {
    char* end = nullptr;
    const long scale = std::strtol(value.c_str(), &end, 10);
    // `end` must have reached the end of the text, which refuses "4x". A number too large for long
    // comes back as LONG_MAX and fails the upper bound. 0 is refused because in Options it means
    // the largest scale that fits, and check_run_kind reads it as "not given".
    if (value.empty() || *end != '\0' || scale < 1 || scale > kMaxScale)
        return "--scale takes a whole number from 1 to " + std::to_string(kMaxScale) + ", not " +
               io::quoted_token(value);
    o.scale = static_cast<int>(scale);
    return std::nullopt;
}

std::optional<std::string> parse_export_font(const std::string& value, Options& o) {
    // Exactly one character is allowed, so "10" and "01" fail on length before any digit is looked
    // at; '4' - '0' then gives 4.
    if (value.size() != 1 || value[0] < '1' || value[0] > '6')
        return "--export-font takes a font number from 1 to 6, not " + io::quoted_token(value);
    o.export_font = value[0] - '0';
    return std::nullopt;
}

std::optional<std::string> parse_insert_text(const std::string& value, Options& o) {
    if (value.empty()) return std::string("--insert-text needs some text");
    o.insert_text = value;
    return std::nullopt;
}

std::optional<std::string> parse_font_rows(const std::string& value, Options& o) {
    const std::string wrong =
        "--font-rows takes the font's rows as FIRST-LAST (0-6, counted "
        "from 0 at the top of the font, at most 7 rows), not " +
        io::quoted_token(value);
    // Splits at the first dash, and both sides must hold something: "-3" and "3-" fail here. In
    // "1-2-3" the second part is "2-3", which fails later because of its own dash.
    const std::size_t dash = value.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == value.size()) return wrong;
    const auto whole = [](const std::string& digits) -> std::optional<int> {
        // Three digits at most keep stoi from overflowing, which it would report by throwing.
        if (digits.empty() || digits.size() > 3) return std::nullopt;
        for (char c : digits)
            if (c < '0' || c > '9') return std::nullopt;
        return std::stoi(digits);
    };
    const std::optional<int> first = whole(value.substr(0, dash)),
                             last = whole(value.substr(dash + 1));
    // Both ends are included, so a difference of 6 is 7 rows: "2-8" passes, "2-9" would be 8 rows
    // and is refused, as is the reversed "8-2". The font's real height is not known here, so a
    // range beyond it is not noticed at this point.
    if (!first || !last || *last < *first || *last - *first >= 7) return wrong;
    o.font_rows = std::pair{*first, *last};
    return std::nullopt;
}

std::optional<std::string> parse_level(const std::string& value, Options& o) {
    const playback::ParsedLevel level = playback::parse_level_db(value);
    if (level.error) return level.error;
    // Stored only on success. The field is optional so that a given level of 0 differs from no
    // level at all.
    o.level_db = level.db;
    return std::nullopt;
}

std::optional<std::string> parse_output_device(const std::string& value, Options& o) {
    // Any name is taken as it stands; whether such an output exists is not looked up here.
    o.output_device = value;  // "" is the default output
    return std::nullopt;
}

std::optional<std::string> parse_check_level(const std::string& value, Options& o) {
    if (value.empty())
        return std::string(
            "--check-level needs the input that hears the output: a monitor or a "
            "microphone, as --list-devices names them");
    o.check_level_source = value;
    return std::nullopt;
}

using ValueParser = std::optional<std::string> (*)(const std::string&, Options&);

// An option and where it goes: a flag, a file name, or a value to check.
struct QuelmOption {
    io::OptionSpec spec;
    // Pointers to members let the table name the field to fill without a function for each option.
    // Each row of kOptions sets exactly one of `flag`, `path` and `apply`, and the null ones are
    // skipped.
    bool Options::*flag = nullptr;
    std::optional<std::string> Options::*path = nullptr;
    // For values that need a check or a conversion; it writes to Options itself and returns the
    // complaint, if there is one.
    ValueParser apply = nullptr;
};

std::optional<std::string> sound_card_option(const std::string& value, Options& o) {
    // The base has a default, so its value cannot show whether the option was typed.
    // check_run_kind needs to know that to refuse the option beside a font export.
    o.sound_card_given = true;
    return parse_sound_card(value, o);
}

constexpr std::string_view kFileName = "a file name";

// The one list of accepted options: option_table() copies its specs for the command line parser,
// and apply_options and set_option_value look names up in it. The columns are spec, flag, path and
// parser, so a nullptr holds the place of an unused earlier column.
const QuelmOption kOptions[] = {
    {{"--help", {}, "-h"}, &Options::help},
    {{"--version"}, &Options::version},
    {{"--headless"}, &Options::headless},
    {{"--no-aspect"}, &Options::no_aspect},
    {{"--fullscreen"}, &Options::fullscreen},
    {{"--animate"}, &Options::animate},
    {{"--play"}, &Options::play},
    {{"--keys", kFileName}, nullptr, &Options::keys_path},
    {{"--screenshot", kFileName}, nullptr, &Options::screenshot_path},
    {{"--wav", kFileName}, nullptr, &Options::wav_path},
    {{"--trace", kFileName}, nullptr, &Options::trace_path},
    {{"--load", kFileName}, nullptr, &Options::load_path},
    {{"--save", kFileName}, nullptr, &Options::save_path},
    {{"--insert", kFileName}, nullptr, &Options::insert_path},
    {{"--sign-picture", kFileName}, nullptr, &Options::sign_picture_path},
    {{"--insert-text", "some text"}, nullptr, nullptr, parse_insert_text},
    {{"--font-file", kFileName}, nullptr, &Options::font_file_path},
    {{"--font-rows", "rows as FIRST-LAST"}, nullptr, nullptr, parse_font_rows},
    {{"--export-font", "a font number from 1 to 6"}, nullptr, nullptr, parse_export_font},
    {{"--font-sheet", kFileName}, nullptr, &Options::font_sheet_path},
    {{"--sound-card", "a base port (0x220, 0x240, 0x260, 0x280) or none"},
     nullptr,
     nullptr,
     sound_card_option},
    {{"--data-segment", "a segment as 0xSSSS"}, nullptr, nullptr, parse_data_segment},
    {{"--scale", "a whole number from 1 to 16"}, nullptr, nullptr, parse_scale},
    {{"--output-device", "a sound output's name"}, nullptr, nullptr, parse_output_device},
    {{"--level", "decibels, 0 or below"}, nullptr, nullptr, parse_level},
    {{"--list-devices"}, &Options::list_devices},
    {{"--check-level", "an input's name"}, nullptr, nullptr, parse_check_level},
};

// The options given, into `o`; the first that is wrong, in words.
std::optional<std::string> apply_options(const io::CommandLine& line, Options& o) {
    // Options are applied in the order of line.options: a later value for a field replaces an
    // earlier one, and the first complaint ends the loop with `o` partly filled.
    for (const io::GivenOption& given : line.options) {
        // The search result is dereferenced unchecked. This relies on the line having been parsed
        // with option_table(), made from this same array, and on given.name being the spec's long
        // name even where -h was typed.
        const QuelmOption& option =
            *std::find_if(std::begin(kOptions), std::end(kOptions),
                          [&](const QuelmOption& known) { return known.spec.name == given.name; });
        if (option.flag) o.*option.flag = true;
        if (option.path) {
            if (given.value.empty()) return std::string(given.name) + " needs a file name";
            o.*option.path = given.value;
        }
        if (option.apply)
            if (std::optional<std::string> error = option.apply(given.value, o)) return error;
    }
    // --export-font N FILE.bdf: the operand is the font file written (- for standard output).
    if (o.export_font) {
        // Handled before the FILE rules below, because here "-" is a valid operand. Returning
        // early also leaves message_path unset; check_run_kind would otherwise count the output
        // file as a forbidden extra option.
        if (line.operands.size() != 1)
            return std::string(
                       "--export-font N needs the BDF file to write: quelm --export-font ") +
                   std::to_string(*o.export_font) + " FILE.bdf";
        o.export_path = line.operands.front();
        return std::nullopt;
    }
    // One FILE, and not standard input: the window edits a file it can save to.
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
        // The first operand fails only when it is "-", any further one always: for "a.quelm
        // b.quelm" the message names b.quelm.
        if (i > 0 || line.operands[i] == "-")
            return "unexpected argument " + io::quoted_token(line.operands[i]) +
                   " (quelm edits one message FILE; see --help)";
    }
    // Set for headless runs as well; check_run_kind then refuses it and points to --load and
    // --save.
    if (!line.operands.empty()) o.message_path = line.operands.front();
    return std::nullopt;
}

// Options that belong to one kind of run only.
std::optional<std::string> check_run_kind(const Options& o) {
    if (o.export_font || o.font_sheet_path) {
        // Writing the fonts out is a run of its own; only the two go together.
        if (o.help || o.version) return std::nullopt;
        // Whatever may not accompany a font export has to be listed here; an option left out would
        // be accepted and have no say in the export. Testing `scale` as a truth value works
        // because parse_scale never stores 0.
        const bool other =
            o.headless || o.keys_path || o.screenshot_path || o.wav_path || o.trace_path ||
            o.load_path || o.save_path || o.message_path || o.insert_path || o.insert_text ||
            o.font_file_path || o.font_rows || o.sign_picture_path || o.animate || o.play ||
            o.sound_card_given || o.data_segment != kDefaultDataSegment || o.scale || o.no_aspect ||
            o.fullscreen || o.list_devices || o.check_level_source || o.output_device || o.level_db;
        if (other)
            return std::string(
                "--export-font and --font-sheet write the fonts out and exit; "
                "they take no other option");
        return std::nullopt;
    }
    if (o.insert_text && !o.font_file_path)
        return std::string("--insert-text needs --font-file FONT.bdf, the font to draw it in");
    if (o.font_file_path && !o.insert_text)
        return std::string("--font-file needs --insert-text TEXT, the text to draw in it");
    // A font without text was already refused above, so asking for the font here makes --font-rows
    // depend on both.
    if (o.font_rows && !o.font_file_path)
        return std::string("--font-rows needs --font-file FONT.bdf and --insert-text TEXT");
    if (o.list_devices && (o.headless || o.check_level_source || o.message_path))
        return "--list-devices goes alone";
    if (o.check_level_source && o.headless)
        return "--check-level plays through the sound output: not with --headless";
    // A headless run opens the sound output only for --play. Both fields are tested for presence,
    // not value, so --level 0 is refused too.
    if (o.headless && !o.play && (o.output_device || o.level_db))
        return "--output-device and --level choose the sound output: for the window, --play and "
               "--check-level";
    // --help and --version are exempt, so they still work beside options that need --headless.
    if (!o.headless && !o.help && !o.version) {
        if (o.screenshot_path) return "--screenshot needs --headless";
        if (o.trace_path) return "--trace needs --headless";
        if (o.save_path) return "--save needs --headless (the window saves with Ctrl+S)";
        if (o.sign_picture_path) return "--sign-picture needs --headless";
        if (o.play) return "--play needs --headless (the window always plays through the output)";
    }
    // The sign picture itself needs --headless, so --animate needs it too without a test of its
    // own.
    if (o.animate && !o.sign_picture_path) return "--animate needs --sign-picture FILE.png";
    // The base starts out with a default, so on a command line only --sound-card none leaves it
    // empty.
    if (o.play && !o.sound_card_base)
        return "--play needs the sound card: it plays what the card plays (not --sound-card none)";
    if (o.headless && o.message_path)
        return "unexpected argument " + io::quoted_token(*o.message_path) +
               " (headless runs take --load FILE and --save FILE; see --help)";
    if (o.headless && (o.scale || o.no_aspect || o.fullscreen))
        return "--scale, --no-aspect and --fullscreen are for the window, not --headless";
    return std::nullopt;
}

const std::vector<io::OptionSpec>& option_table() {
    // Built at the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<io::OptionSpec> table = [] {
        std::vector<io::OptionSpec> specs;
        for (const QuelmOption& option : kOptions) specs.push_back(option.spec);
        return specs;
    }();
    return table;
}

}  // namespace

std::optional<std::string> set_option_value(std::string_view name, const std::string& value,
                                            Options& o) {
    for (const QuelmOption& option : kOptions) {
        if (option.spec.name != name) continue;
        // Runs the same parser as the command line, so values and complaints match. Rules between
        // options are not applied here; a caller that sets several values does not get
        // check_run_kind's verdict.
        if (option.apply) return option.apply(value, o);
        if (option.path) {
            o.*option.path = value;
            return std::nullopt;
        }
    }
    // Reached for an unknown name and also for a flag such as --headless, whose row has neither a
    // parser nor a path and so falls through the loop.
    return "no option " + std::string(name) + " takes a value";
}

io::Result<Options> parse_options(const std::vector<std::string>& args) {
    const io::Result<io::CommandLine> line = io::parse_command_line(args, option_table());
    if (!line) {
        // The hint hangs on the wording of parse_command_line's error: if that text no longer
        // starts with "unknown option", the hint disappears without any other sign.
        const bool unknown = line.error().starts_with("unknown option");
        return io::Result<Options>::failure(line.error() + (unknown ? " (see --help)" : ""));
    }
    Options o;
    std::optional<std::string> error = apply_options(*line, o);
    // The rules across options run only when each value was accepted, since a half-filled record
    // could bring a misleading second complaint.
    if (!error) error = check_run_kind(o);
    if (error) return io::Result<Options>::failure(*error);
    return o;
}

// Written by hand, not built from kOptions: a new option, range or default must be entered here
// too. The raw string keeps line breaks and spaces exactly as typed, and it would end early at a
// closing parenthesis directly followed by a double quote.
std::string usage_text() {
    return R"(usage: quelm [FILE.quelm] [--scale N] [--no-aspect] [--fullscreen]
             [--keys FILE|-] [--load PICTURE.png] [--insert PICTURE.png]
             [--insert-text TEXT --font-file FONT.bdf [--font-rows FIRST-LAST]]
             [--wav FILE.wav] [--output-device NAME] [--level DB]
             [--sound-card 0x220|0x240|0x260|0x280|none] [--data-segment 0xSSSS]
       quelm --headless [--keys FILE|-] [--load FILE.quelm|PICTURE.png]
             [--insert PICTURE.png] [--save FILE.quelm] [--screenshot FILE.png]
             [--insert-text TEXT --font-file FONT.bdf [--font-rows FIRST-LAST]]
             [--wav FILE.wav] [--trace FILE]
             [--sign-picture FILE.png [--animate]]
             [--play [--output-device NAME] [--level DB]]
             [--sound-card 0x220|0x240|0x260|0x280|none] [--data-segment 0xSSSS]
       quelm --export-font N FILE.bdf  |  quelm --font-sheet FILE.png
       quelm --check-level SOURCE [--output-device NAME] [--level DB]
       quelm --list-devices
       quelm --help|--version

The QUELM editor: compose a 288-column message for the QUELM dot-matrix sign in
six fonts, see it as dots, and press F8 to send it to the sign through the audio
output.

window:
  FILE.quelm             the message file to edit (created at the first save);
                         Ctrl+S saves. Without it, Ctrl+S saves to
                         quelm-YYYYMMDD-HHMMSS.quelm here, and a message left
                         unsaved in the last session is recovered
  --keys FILE|-          a key script typed into the window at start-up
                         (@SECONDS counts from the start)
  --scale N              whole-number scale of the 640x350 picture (1 to 16;
                         default: the largest that fits)
  --no-aspect            square pixels, not the 4:3 shape of an EGA monitor
  --fullscreen           start in full screen (Alt+Enter toggles)
  --load PICTURE.png     start with a message that is that picture (not with a
                         message recovered from the last session: quelm then
                         refuses). A PNG dropped on the window becomes the
                         message; dropped with Shift held, it goes in at the
                         cursor

headless (no window, and no audio device but with --play; for scripts,
automation and tests):
  --headless             run headless, driven by a key script
  --keys FILE|-          the key script (- reads standard input); without it no
                         key is typed
  --load FILE.quelm      start with the message of that message file
  --load PICTURE.png     start with a message that is that picture (at most
                         288 x 7 pixels; the less common of its two tones lit),
                         one character
  --save FILE.quelm      at the end, write the message there as a message file
  --screenshot FILE.png  at the end, the page on display as a 640x350 PNG
  --trace FILE           the events of the run, one a line
  --sign-picture FILE.png
                         at the end, the message as the sign shows it: lit and
                         unlit dots, the 12 screens apart, numbered 0 to 11
                         (quelm-decode draws the same)
  --animate              the sign picture as an animated PNG of the 12
                         screens, one a second
  --play                 play every transfer through the audio output in real
                         time (as the window does) and wait until the last
                         sample is heard; progress on standard error when it
                         is a terminal

setting up:
  --list-devices         print the sound outputs and inputs, one a line: output
                         or input, the name and the description, tab-separated
  --check-level SOURCE   play the two tones through the output, record them from
                         the input SOURCE (a monitor, a microphone), print their
                         levels and "too low", "good", "too high" or "clipped",
                         then send one block and decode it

settings: $XDG_CONFIG_HOME/quelm/quelm.conf (by default
~/.config/quelm/quelm.conf), lines of `key = value`: scale, aspect (on or off),
output-device, level; for the window, --play and --check-level, and every option
wins over it.

both:
  --insert PICTURE.png   put the picture in at the cursor of the message it
                         starts with; the columns after it move right (refused
                         when unlit columns at the end cannot make room)
  --insert-text TEXT     draw TEXT (UTF-8) in the BDF font of --font-file and
                         put it in at the cursor as one character, as --insert
                         puts a picture; a character the font lacks is drawn
                         as a box and named in a warning
  --font-file FONT.bdf   the BDF font of --insert-text, at most 7 rows tall
                         (FONT_ASCENT + FONT_DESCENT)
  --font-rows FIRST-LAST
                         the 7 (or fewer) rows of a taller font to draw,
                         counted from 0 at the top of the font
  --wav FILE.wav         record what the sound card played (8-bit, 11025 Hz)
  --output-device NAME   the window, --play and --check-level: play through that
                         sound output (a name or description as --list-devices
                         prints it; default: the system's default output)
  --level DB             the output's level in decibels, 0 (the default, the
                         card's full scale) down to -60; the device gets the
                         card's samples scaled, --wav still records them exact
  --sound-card BASE      the sound card's base port, or none for no card
                         (default 0x220)
  --data-segment 0xSSSS  where the editor's data area lies in the PC's memory
                         (default 0x1000)
  -h, --help             show this help and exit

fonts out (each alone, or the two together, and nothing else):
  --export-font N FILE.bdf
                         write font N (1 to 6) as a BDF 2.1 font (- for
                         standard output): every glyph as the editor types it,
                         its spacing column in its advance width
  --font-sheet FILE.png  a sheet of every glyph of the six fonts by code
  --version              show the version and exit

exit status: 0 at the program's exit or the end of the script; 2 for bad options
or input, found before anything runs; 1 when an output cannot be written at the
end, or with --play when the sound output is refused or lost or a transfer is
not sent whole.
)";
}

}  // namespace host
