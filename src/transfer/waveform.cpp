#include "transfer/waveform.h"

#include <cstring>

#include "transfer/block_frame.h"

void BUILD_WAVEFORM(Editor& e) {
    DataArea& d = e.d;
    std::uint8_t* out = d.FSK_DATA;
    const std::uint8_t* frame = &d.SYNC;
    // LOOP_COUNT, MAINLOOP and COUNT are counted in registers and left as their loops leave them
    // (24, 0, 0): counted in the data area they would be reloaded after every sample copied,
    // since the compiler must assume that the copy may have written them.
    auto append_cycles = [&](const std::uint8_t* cycle, std::size_t length) {
        for (std::uint8_t count = d.COUNT; count > 0; --count) {
            std::memcpy(out, cycle, length);
            out += length;
        }
        d.COUNT = 0;
    };
    for (int loop_count = 0; loop_count < kFrameBytes; ++loop_count) {  // WAVE_LOOP
        std::uint8_t byte = frame[loop_count];
        for (int mainloop = 4; mainloop > 0; --mainloop) {  // BIT_2_CYCLE
            d.COUNT = static_cast<std::uint8_t>(kLowCyclesFor[byte >> 7]);
            append_cycles(LOW_F, sizeof LOW_F);  // SETUP_LOW
            byte = static_cast<std::uint8_t>(byte << 1);
            d.COUNT = static_cast<std::uint8_t>(kHighCyclesFor[byte >> 7]);
            append_cycles(HIGH_F, sizeof HIGH_F);  // SETUP_HIGH
            byte = static_cast<std::uint8_t>(byte << 1);
        }
    }
    d.LOOP_COUNT = kFrameBytes;
    d.MAINLOOP = 0;
    std::memcpy(out, RAMP_DN, sizeof RAMP_DN);
    out += sizeof RAMP_DN;
    std::memset(out, kSilence, kSilenceTail);
    out += kSilenceTail;
    const std::ptrdiff_t written = (out - d.FSK_DATA) + kLeaderBytes + kRampBytes;
    d.DATA_LENGTH = static_cast<std::uint16_t>(written - 2);
}
