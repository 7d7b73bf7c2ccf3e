// Drives the editor through the virtual PC with a stream of keys taken from the input, and checks
// the editor's invariants every time it waits for the next command.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "pc/pc.h"
#include "shell/editor_shell.h"
#include "support/generated_keys.h"
#include "support/invariants.h"

namespace {

// The keys the editor knows, and some it drops; the input picks among them, or gives a raw pair.
constexpr pc::KeyPair kKeys[] = {
    {0x43, 0x00}, {0x44, 0x00}, {0x3B, 0x00}, {0x3C, 0x00}, {0x3D, 0x00}, {0x3E, 0x00},
    {0x3F, 0x00}, {0x40, 0x00}, {0x42, 0x00}, {0x4B, 0xE0}, {0x4D, 0xE0}, {0x53, 0xE0},
    {0x0E, 0x08}, {0x0E, 0x7F}, {0x52, 0xE0}, {0x47, 0xE0}, {0x48, 0xE0}, {0x50, 0xE0},
    {0x0F, 0x09}, {0x0F, 0x00}, {0x01, 0x1B}, {0x15, 0x79}, {0x31, 0x6E}, {0x41, 0x00},
    {0x1C, 0x0D}, {0x23, 0x08}, {0x17, 0x09}, {0xE0, 0x2F}, {0xE0, 0x0D}, {0x39, 0x20}};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

class FuzzKeys : public testing_support::GeneratedKeys {
  public:
    FuzzKeys(std::span<const std::uint8_t> input, std::uint16_t segment)
        : input_(input), segment_(segment) {}

    std::optional<pc::KeyPair> next_key(pc::Pc& pc) override {
        if (started_ && !testing_support::waiting_inside_prompt_or_help(pc)) {
            const std::string broken =
                testing_support::check_editor_invariants(pc, data_area_at(pc.memory(), segment_));
            if (!broken.empty()) {
                std::fprintf(stderr, "invariant broken after %zu input bytes: %s\n", at_,
                             broken.c_str());
                std::abort();
            }
        }
        started_ = true;
        if (at_ >= input_.size()) return std::nullopt;
        const std::uint8_t pick = input_[at_++];
        // The keys of the list, a printable character as the main block types it, or a raw pair.
        if (pick < kKeyCount) return kKeys[pick];
        if (pick < 128)
            return pc::KeyPair{0x1E, static_cast<std::uint8_t>(0x20 + (pick - kKeyCount) % 95)};
        if (at_ + 1 >= input_.size()) return std::nullopt;
        at_ += 2;
        return pc::KeyPair{input_[at_ - 2], input_[at_ - 1]};
    }

  private:
    std::span<const std::uint8_t> input_;
    std::uint16_t segment_;
    std::size_t at_ = 0;
    bool started_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzKeys keys({data, size}, kDefaultDataSegment);
    pc::HostLinks links;
    links.keys = &keys;
    pc::Pc pc(pc::PcConfig{}, links);
    try {
        run_program(pc, kDefaultDataSegment);
    } catch (const pc::PowerOff&) {
    }
    return 0;
}
