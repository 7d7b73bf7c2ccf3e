// Drives the editor through the virtual PC with a stream of keys taken from the input (up to
// 4 KiB, thousands of keys), through the key gate of the hosts, so that undo, redo and paste
// (of a text the next input byte picks) are among them, and checks its invariants: those of the
// data area after every key, and every pixel of the view and the message field every
// kFullCheckEvery keys and at the end of the input. A transfer (F8) is aborted with Esc after as
// many milliseconds of its sound as the next input byte says (0 to 255), so that aborts are fuzzed
// at many points and a transfer costs little; an F8 that ends the input plays to its end. Start-up
// runs once, and one PC serves every input: each begins in the command loop on the memory, screen
// and clock start-up left, with the keyboard empty, the DSP reset and the DMA channel masked, as
// start-up (which touches neither) left them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "data_area.h"
#include "editor.h"
#include "pc/dma_controller.h"
#include "pc/keyboard_bios.h"
#include "pc/pc.h"
#include "pc/sound_card.h"
#include "pc/video_bios.h"
#include "shell/editor_shell.h"
#include "support/command_keys.h"
#include "support/generated_keys.h"
#include "support/invariants.h"

namespace {

// The keys the editor knows, and some it drops; the input picks among them, or gives a raw pair.
constexpr pc::KeyPair kKeys[] = {{0x43, 0x00},
                                 {0x44, 0x00},
                                 {0x3B, 0x00},
                                 {0x3C, 0x00},
                                 {0x3D, 0x00},
                                 {0x3E, 0x00},
                                 {0x3F, 0x00},
                                 {0x40, 0x00},
                                 {0x42, 0x00},
                                 {0x4B, 0xE0},
                                 {0x4D, 0xE0},
                                 {0x53, 0xE0},
                                 {0x0E, 0x08},
                                 {0x0E, 0x7F},
                                 {0x52, 0xE0},
                                 {0x47, 0xE0},
                                 {0x48, 0xE0},
                                 {0x50, 0xE0},
                                 {0x0F, 0x09},
                                 {0x0F, 0x00},
                                 {0x01, 0x1B},
                                 {0x15, 0x79},
                                 {0x31, 0x6E},
                                 {0x41, 0x00},
                                 {0x1C, 0x0D},
                                 {0x23, 0x08},
                                 {0x17, 0x09},
                                 {0xE0, 0x2F},
                                 {0xE0, 0x0D},
                                 {0x39, 0x20},
                                 testing_support::kUndoPair,
                                 testing_support::kRedoPair,
                                 testing_support::kPastePair};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr std::uint8_t kF8Scan = 0x42;
constexpr std::size_t kFullCheckEvery = 256;
constexpr std::uint8_t kMaskChannel1 = 0x05;  // single mask: set bit 2, channel 1

class FuzzKeys : public testing_support::GeneratedKeys {
  public:
    explicit FuzzKeys(std::uint16_t segment) : segment_(segment), commands_(*this, segment) {}

    // The gate the keys reach the editor through, with undo, redo and paste.
    testing_support::CommandKeys& commands() { return commands_; }

    void start(std::span<const std::uint8_t> input) {
        input_ = input;
        at_ = 0;
        keys_ = 0;
        restart();
        commands_.restart();
    }

    std::optional<pc::KeyPair> next_key(pc::Pc& pc) override {
        if (keys_ > 0) check(pc, keys_ % kFullCheckEvery == 0);
        if (at_ >= input_.size()) {
            check(pc, true);
            return std::nullopt;
        }
        const std::uint8_t pick = input_[at_++];
        pc::KeyPair key{};
        if (pick < kKeyCount) {
            key = kKeys[pick];
        } else if (pick < 128) {
            // A printable character, as the main block types it.
            key = {0x1E, static_cast<std::uint8_t>(0x20 + (pick - kKeyCount) % 95)};
        } else if (at_ + 1 < input_.size()) {
            key = {input_[at_], input_[at_ + 1]};
            at_ += 2;
        } else {
            check(pc, true);  // the input ends inside a raw pair
            return std::nullopt;
        }
        if (key.scan == kF8Scan && at_ < input_.size())
            abort_at(pc::later_by_ms(pc.clock().now(), input_[at_++]));
        if (key == testing_support::kPastePair && at_ < input_.size())
            commands_.paste_next(testing_support::paste_text(input_[at_++]));
        ++keys_;
        return key;
    }

  private:
    void check(const pc::Pc& pc, bool every_pixel) const {
        const DataArea& d = data_area_at(pc.memory(), segment_);
        std::string broken = testing_support::check_data_area_invariants(d);
        if (broken.empty() && every_pixel && !testing_support::waiting_inside_prompt_or_help(pc))
            broken = testing_support::check_editor_invariants(pc, d);
        if (!broken.empty()) {
            std::fprintf(stderr, "invariant broken after %zu keys (%zu input bytes): %s\n", keys_,
                         at_, broken.c_str());
            std::abort();
        }
    }

    std::span<const std::uint8_t> input_;
    std::uint16_t segment_;
    testing_support::CommandKeys commands_;
    std::size_t at_ = 0;
    std::size_t keys_ = 0;
};

// The PC as start-up leaves it, waiting for the first key at the top of the command loop.
struct StartedPc {
    pc::Memory memory;
    pc::VideoBios video{pc::kModeEga640x350};
    pc::Clock clock;
};

const StartedPc& started_pc() {
    static const StartedPc started = [] {
        pc::Pc pc(pc::PcConfig{}, pc::HostLinks{});
        try {
            run_program(pc, kDefaultDataSegment);  // no key source: it ends at the first wait
        } catch (const pc::PowerOff&) {
        }
        return StartedPc{pc.memory(), pc.video(), pc.clock()};
    }();
    return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const StartedPc& started = started_pc();
    static FuzzKeys keys(kDefaultDataSegment);
    static std::unique_ptr<pc::Pc> machine;
    bool fresh = false;
    if (!machine || machine->exited()) {
        pc::HostLinks links;
        links.keys = &keys.commands().gate();
        machine = std::make_unique<pc::Pc>(pc::PcConfig{}, links);
        fresh = true;
    }
    pc::Pc& pc = *machine;
    if (fresh) {
        pc.memory() = started.memory;
    } else {
        // The program writes nothing outside its data area: that is all there is to put back.
        data_area_at(pc.memory(), kDefaultDataSegment) =
            data_area_at(started.memory, kDefaultDataSegment);
    }
    pc.video() = started.video;
    pc.restore_clock(started.clock);
    pc.keyboard() = pc::KeyboardBios{};
    const std::uint16_t dsp = pc::kDefaultSoundCardBase;
    pc.out(dsp + pc::dsp_port::kReset, 1);
    pc.out(dsp + pc::dsp_port::kReset, 0);
    pc.in(dsp + pc::dsp_port::kReadData);  // the reset's answer
    pc.out(pc::dma_port::kSingleMask, kMaskChannel1);
    pc.out(pc::dma_port::kClearFlipFlop, 0);

    keys.start({data, size});
    Editor e{pc, data_area_at(pc.memory(), kDefaultDataSegment), kDefaultDataSegment};
    try {
        KEYWAIT2(e);
    } catch (const pc::PowerOff&) {
    }
    return 0;
}
