// Runs the real editor on a fresh virtual PC from a key script, headless, and keeps everything
// a test may look at: the PC (screen, memory, devices), the data area, the trace, the samples
// played and the bells.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data_area.h"
#include "editor.h"
#include "host/keys/script_keys.h"
#include "host/recordings/trace_recorder.h"
#include "host/recordings/wav_recorder.h"
#include "pc/pc.h"
#include "pc/video_bios.h"

namespace testing_support {

struct HarnessConfig {
    std::optional<std::uint16_t> sound_card_base = pc::kDefaultSoundCardBase;
    std::uint16_t data_segment = kDefaultDataSegment;
};

class CountingBell : public pc::BellSink {
  public:
    void bell() override { ++count; }
    int count = 0;
};

class Harness {
  public:
    // Runs the editor from power-on through `script` (a key script; bad scripts fail the test)
    // until the program exits or the script has no key left.
    explicit Harness(std::string_view script, HarnessConfig config = {});

    pc::Pc& pc() { return *pc_; }
    DataArea& d() { return *d_; }
    Editor& editor() { return *editor_; }
    const host::WavRecorder& wav() const { return wav_; }
    const std::string& trace() const { return trace_.text(); }
    int bells() const { return bell_.count; }
    bool exited() const { return pc_->exited(); }
    std::uint8_t pixel(int x, int y) const { return pc_->video().pixel(0, x, y); }
    // The 24 characters of the message field, read back from the screen by matching glyphs.
    std::string message_field() const;
    // Dots of column `column` as shown on the screen (bits 0-6), read from the pixels.
    std::uint8_t shown_dots(int column) const;
    // The column the cursor bar stands on, read from the pixels; -1 when none or several.
    int shown_cursor() const;
    // The text of page `page` row `row` read back from the screen (code page 437 codes).
    std::string text_row(int page, int row) const;

  private:
    host::WavRecorder wav_;
    host::TraceRecorder trace_;
    CountingBell bell_;
    std::unique_ptr<host::ScriptKeySource> keys_;
    std::unique_ptr<pc::Pc> pc_;
    DataArea* d_ = nullptr;
    std::unique_ptr<Editor> editor_;
};

// A key script that selects font `font` (1 to 6) and types `text`.
std::string typed_in_font(int font, std::string_view text);

// Where column `column` is drawn: its x origin and its display line's top y.
struct ColumnPlace {
    int x_origin;
    int top;
};
ColumnPlace column_place(int column);

// Dots of `column` and the cursor column (-1 when none or several) as the pixels of page 0
// show them, for any PC. The cursor is read where no dot paints, so that a lit top dot under
// the bar does not hide it.
std::uint8_t screen_dots(const pc::VideoBios& video, int column);
int screen_cursor(const pc::VideoBios& video);

}  // namespace testing_support
