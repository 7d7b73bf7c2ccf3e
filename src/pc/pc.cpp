/*
 * Passes the program's video, keyboard, DOS and port calls on to the devices, and decides when
 * virtual time moves. Apart from a restore, the clock advances only while the program polls the
 * DMA status, checks the keyboard or waits for a key. Such a call first collects the keys already
 * due, then plays samples or jumps to a timed key, and collects again, so the keyboard buffer
 * matches the new time.
 */
#include "pc/pc.h"

#include <algorithm>
#include <cstdio>

#include "pc/dma_controller.h"
#include "pc/keyboard_bios.h"
#include "pc/sound_card.h"
#include "pc/video_bios.h"

namespace pc {

// pc.h names the boot mode itself because it does not include the video BIOS header; this keeps
// the two constants equal.
static_assert(kBootVideoMode == kModeText80x25);

Pc::Pc(const PcConfig& config, const HostLinks& links)
    : links_(links),
      video_(std::make_unique<VideoBios>(config.boot_video_mode)),
      keyboard_(std::make_unique<KeyboardBios>()),
      dma_(std::make_unique<DmaController>(memory_)) {
    // The card keeps a reference to the DMA controller, so dma_ must be built first and destroyed
    // last, which the member order in pc.h ensures.
    if (config.sound_card_base)
        sound_card_ = std::make_unique<SoundCard>(*config.sound_card_base, *dma_, links_.audio);
}

// Defined here, where the device types are complete, as their unique_ptr members need.
Pc::~Pc() = default;

std::uint8_t Pc::video_get_mode() const {
    return video_->get_mode();
}

void Pc::video_set_mode(std::uint8_t mode) {
    trace("mode 0x%02X", mode);
    video_->set_mode(mode);
}

void Pc::video_load_rom_font_8x14(std::uint8_t rows) {
    video_->load_rom_font_8x14(rows);
}

void Pc::video_select_page(std::uint8_t page) {
    trace("page %u", page);
    video_->select_page(page);
}

void Pc::video_scroll_down(std::uint8_t lines, std::uint8_t fill, int top_row, int left_col,
                           int bottom_row, int right_col) {
    video_->scroll_down(lines, fill, top_row, left_col, bottom_row, right_col);
}

void Pc::video_write_pixel(std::uint8_t colour, std::uint8_t page, std::ptrdiff_t x,
                           std::ptrdiff_t y) {
    video_->write_pixel(colour, page, x, y);
}

void Pc::video_write_string(std::uint8_t attribute, std::uint8_t page, int row, int col,
                            std::span<const std::uint8_t> text) {
    video_->write_string(attribute, page, row, col, text);
}

void Pc::press_key(KeyPair key) {
    keyboard_->press(key);
}

KeyPair Pc::keyboard_read() {
    take_due_keys(false);
    while (!keyboard_->has_key()) wait_for_key();
    const KeyPair key = keyboard_->take();
    trace("key 0x%02X 0x%02X", key.scan, key.chr);
    return key;
}

// With no pacer, no block playing and no terminal count pending, this waits for a key instead of
// returning false, and may throw PowerOff.
bool Pc::keyboard_check() {
    run_to_next_event();
    return keyboard_->has_key();
}

void Pc::dos_write_char(std::uint8_t character) {
    if (character != kBellCharacter) return;  // nothing else of the console is wired
    trace("bell");
    if (links_.bell) links_.bell->bell();
}

void Pc::dos_exit(std::uint8_t status) {
    trace("exit %u", status);
    exit_status_ = status;
}

std::uint8_t Pc::in(std::uint16_t port) {
    if (sound_card_ && sound_card_->claims(port)) return sound_card_->read(port);
    if (DmaController::claims(port)) {
        // A loop that polls the status would otherwise spin forever, since reading is what makes
        // the block progress.
        if (port == dma_port::kStatus) run_to_next_event();
        return dma_->read(port);
    }
    return 0xFF;
}

void Pc::out(std::uint16_t port, std::uint8_t value) {
    trace("out 0x%02X 0x%02X", port, value);
    if (sound_card_ && sound_card_->claims(port)) {
        sound_card_->write(port, value);
    } else if (DmaController::claims(port)) {
        dma_->write(port, value);
    }
}

void Pc::run_to_next_event() {
    take_due_keys(false);
    // A key already waits: the program's next keyboard check finds it, before another sample.
    if (keyboard_->has_key()) return;
    if (sound_card_ && sound_card_->playing()) {
        const unsigned rate_hz = sound_card_->rate_hz();
        const std::uint64_t left = sound_card_->samples_left();
        std::uint64_t count = left;
        if (links_.pacer) {
            count = links_.pacer->samples_to_play(*this, left, rate_hz);
        } else if (links_.keys) {
            // Stops at the key if it comes first: with 1000 samples left and a key 400 samples
            // away, 400 are played.
            if (const std::optional<ClockTime> next = links_.keys->next_key_due().next_timed)
                count = std::min(count, clock_.samples_until(*next, rate_hz));
        }
        // The clock moves by the samples actually played, which are fewer than count if DMA runs
        // dry.
        clock_.advance_samples(sound_card_->play(count), rate_hz);
        take_due_keys(false);
        return;
    }
    // The status already has an end of block to report, so the program must see it before any
    // wait.
    if (dma_->terminal_count_pending()) return;
    // Nothing plays, so nothing on the clock will change the status: only a key can.
    if (links_.pacer) {
        links_.pacer->samples_to_play(*this, 0, 0);
        take_due_keys(false);
        return;
    }
    wait_for_key();
}

void Pc::wait_for_key() {
    const KeyDue due = links_.keys ? links_.keys->next_key_due() : KeyDue{};
    if (due.on_wait) {
        take_due_keys(true);
    } else if (due.next_timed) {
        // The jump comes first, because a source hands over a timed key only once the clock has
        // reached it.
        clock_.jump_to(*due.next_timed);
        take_due_keys(false);
    } else {
        throw PowerOff{};
    }
}

void Pc::take_due_keys(bool waiting) {
    if (!links_.keys) return;
    // Sources append to the vector, so keys left from the last call would be pressed twice.
    due_keys_.clear();
    links_.keys->take_due_keys(*this, waiting, due_keys_);
    for (const KeyPair key : due_keys_) keyboard_->press(key);
}

}  // namespace pc
