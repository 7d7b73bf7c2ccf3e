// The virtual PC the editor runs on: memory, the video, keyboard and DOS services, the I/O port
// bus with the DMA controller and the sound card, and the clock. A host gives it the outside
// world through HostLinks; the PC knows nothing of the editor. The devices are only named here:
// a file that uses one includes its header, so that a change to a device rebuilds only what
// uses it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pc/clock.h"
#include "pc/host_links.h"
#include "pc/memory.h"

namespace pc {

class DmaController;
class KeyboardBios;
class SoundCard;
class VideoBios;

inline constexpr std::uint8_t kBootVideoMode = 0x03;  // 80x25 text, as a PC starts
inline constexpr std::uint8_t kBellCharacter = 7;
inline constexpr std::uint16_t kDefaultSoundCardBase = 0x220;

struct PcConfig {
    std::uint8_t boot_video_mode = kBootVideoMode;
    std::optional<std::uint16_t> sound_card_base = kDefaultSoundCardBase;  // nullopt: no card
};

class Pc {
  public:
    Pc(const PcConfig& config, const HostLinks& links);
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;
    ~Pc();

    Memory& memory() { return memory_; }
    const Memory& memory() const { return memory_; }
    VideoBios& video() { return *video_; }
    const VideoBios& video() const { return *video_; }
    KeyboardBios& keyboard() { return *keyboard_; }
    const Clock& clock() const { return clock_; }
    // Puts back a clock saved from a PC in the same state (a snapshot's restore).
    void restore_clock(const Clock& saved) { clock_ = saved; }
    DmaController& dma() { return *dma_; }
    SoundCard* sound_card() { return sound_card_.get(); }

    // INT 10h. A drawing loop makes its many 0Ch calls through a VideoBios::PixelWriter of
    // video().
    std::uint8_t video_get_mode() const;               // 0Fh
    void video_set_mode(std::uint8_t mode);            // 00h
    void video_load_rom_font_8x14(std::uint8_t rows);  // 11h/22h
    void video_select_page(std::uint8_t page);         // 05h
    void video_scroll_down(std::uint8_t lines, std::uint8_t fill, int top_row, int left_col,
                           int bottom_row, int right_col);  // 07h
    void video_write_pixel(std::uint8_t colour, std::uint8_t page, std::ptrdiff_t x,
                           std::ptrdiff_t y);  // 0Ch
    void video_write_string(std::uint8_t attribute, std::uint8_t page, int row, int col,
                            std::span<const std::uint8_t> text);  // 13h

    // INT 16h.
    KeyPair keyboard_read();  // 10h: waits for a key and removes it
    bool keyboard_check();    // 01h: whether a key waits, without removing it

    // INT 21h.
    void dos_write_char(std::uint8_t character);  // 02h: character 7 rings the bell
    void dos_exit(std::uint8_t status);           // 4Ch: the process ends; the caller unwinds
    bool exited() const { return exit_status_.has_value(); }
    std::optional<std::uint8_t> exit_status() const { return exit_status_; }

    // I/O ports: unclaimed ports read 0xFF and ignore writes, as an empty ISA bus does.
    std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);

    // The host types a key into the keyboard buffer.
    void press_key(KeyPair key);

  private:
    // The program polls a device that waits on time (the DMA status, the keyboard check): move
    // the clock to the next event, the end of the block or the next timed key, playing the
    // samples in between; with nothing to play, wait for the next key.
    void run_to_next_event();
    // The program can only wait for a key: an untimed key if one comes on a wait, else a jump
    // to the first timed key; PowerOff when none will come.
    void wait_for_key();
    void take_due_keys(bool waiting);
    // One line of the event trace from a printf pattern, formatted only when a trace is kept.
    template <typename... Values>
    void trace(const char* pattern, Values... values) {
        if (!links_.trace) return;
        if constexpr (sizeof...(values) == 0) {
            links_.trace->line(pattern);
        } else {
            char line[32];
            std::snprintf(line, sizeof line, pattern, values...);
            links_.trace->line(line);
        }
    }

    HostLinks links_;
    Memory memory_;
    std::unique_ptr<VideoBios> video_;
    std::unique_ptr<KeyboardBios> keyboard_;
    Clock clock_;
    std::unique_ptr<DmaController> dma_;
    std::unique_ptr<SoundCard> sound_card_;
    std::optional<std::uint8_t> exit_status_;
    std::vector<KeyPair> due_keys_;
};

}  // namespace pc
