/*
 * Plays the message through the sound card, one block per screen. F8_XFER looks for a DSP, then
 * for each INDEX builds the frame and its waveform, finds the buffer's physical address, programs
 * the DMA channel and starts the DSP, polling until the block ends or Esc is pressed. The steps
 * pass their results on through the data area: PORT_OFFSET picks the ports, and BUFFER_PAGE,
 * LINEAR_ADDR and DATA_LENGTH describe the block.
 */
#include "transfer/playback.h"

#include <cstddef>
#include <cstring>

#include "pc/dma_controller.h"
#include "pc/sound_card.h"
#include "screen/message_field.h"
#include "transfer/block_frame.h"
#include "transfer/waveform.h"

namespace {

constexpr std::uint8_t kWriteBusyBit = 0x80;      // write status: the DSP takes no byte yet
constexpr std::uint8_t kDataAvailableBit = 0x80;  // read status: a byte waits at the read port
// Reading the DMA status register clears this bit, so the end of one block is not taken for the
// end of the next.
constexpr std::uint8_t kChannel1TerminalCount = 0x02;

// Offsets 0 to 0x60 in steps of 0x20 give bases 0x220, 0x240, 0x260 and 0x280.
std::uint16_t dsp_base(const Editor& e) {
    return kFirstDspBase + e.d.PORT_OFFSET;
}

// NO_BORDER_XING: program channel 1 for one block.
void setup_dma(Editor& e) {
    DataArea& d = e.d;
    // The channel stays masked while its registers are half written and is released last.
    e.pc.out(pc::dma_port::kSingleMask, kMaskChannel1);
    // Makes the next write to the address port count as the low byte; address and count each then
    // take low byte, high byte.
    e.pc.out(pc::dma_port::kClearFlipFlop, 0x00);
    e.pc.out(pc::dma_port::kMode, kDmaChannel1Mode);
    e.pc.out(pc::dma_port::kChannel1Page, d.BUFFER_PAGE);
    e.pc.out(pc::dma_port::kChannel1Address, static_cast<std::uint8_t>(d.LINEAR_ADDR & 0xFF));
    e.pc.out(pc::dma_port::kChannel1Address, static_cast<std::uint8_t>(d.LINEAR_ADDR >> 8));
    // The controller moves one byte more than its count, so DATA_LENGTH holds the block's size
    // less one.
    e.pc.out(pc::dma_port::kChannel1Count, static_cast<std::uint8_t>(d.DATA_LENGTH & 0xFF));
    e.pc.out(pc::dma_port::kChannel1Count, static_cast<std::uint8_t>(d.DATA_LENGTH >> 8));
    e.pc.out(pc::dma_port::kSingleMask, kUnmaskChannel1);
}

}  // namespace

bool RESET_DSP(Editor& e) {
    const std::uint16_t base = dsp_base(e);
    e.pc.out(base + pc::dsp_port::kReset, 1);
    // The values read are discarded; the reads just hold the reset line high for a while.
    for (int i = 0; i < kResetDelayReads; ++i) e.pc.in(base + pc::dsp_port::kReset);  // DELAY_1
    e.pc.out(base + pc::dsp_port::kReset, 0);
    bool answered = false;  // DELAY_2
    for (int i = 0; i < kResetAnswerReads && !answered; ++i)
        answered = (e.pc.in(base + pc::dsp_port::kReadStatus) & kDataAvailableBit) != 0;
    // READ_BYTE_AVAIL
    return answered && e.pc.in(base + pc::dsp_port::kReadData) == pc::kDspResetAnswer;
}

void WRITE_2_DSP(Editor& e, std::uint8_t value) {
    const std::uint16_t port = dsp_base(e) + pc::dsp_port::kWrite;
    for (int i = 0; i < kDspWriteReads; ++i)  // CHECK_WRITE_FLAG
        if ((e.pc.in(port)&kWriteBusyBit) == 0) break;
    e.pc.out(port, value);  // TIMEOUT: written whether or not the DSP became ready
}

// With segment 0x1234 and offset 0xE000, the page starts as 1 and the sum is 0x2340 + 0xE000 =
// 0x10340, so LINEAR_ADDR becomes 0x0340 and the page 2.
bool RECALC(Editor& e, std::uint16_t offset) {
    DataArea& d = e.d;
    d.BUFFER_PAGE = static_cast<std::uint8_t>(e.data_segment >> 12);
    const std::uint32_t sum = static_cast<std::uint32_t>(e.data_segment << 4 & 0xFFFF) + offset;
    d.LINEAR_ADDR = static_cast<std::uint16_t>(sum);
    if (sum > 0xFFFF) ++d.BUFFER_PAGE;
    const std::uint16_t room =
        static_cast<std::uint16_t>(-d.LINEAR_ADDR);  // 0 when LINEAR_ADDR is 0
    // Strictly greater, because DATA_LENGTH + 1 bytes are needed: at LINEAR_ADDR 0xFFF0 there is
    // room for 16, so a DATA_LENGTH of 15 fits and 16 does not.
    return room > d.DATA_LENGTH;
}

Outcome F8_XFER(Editor& e) {
    DataArea& d = e.d;
    d.COLOUR = kNoticeColour;
    WRITE_MESSAGE(e, QUELM_XFER_MSG);
    d.INDEX = 0;
    d.PORT_OFFSET = 0;
    while (!RESET_DSP(e)) {  // NO_DSP_FOUND: try the next base
        // Tested before the step, so the last base is tried too before giving up.
        if (d.PORT_OFFSET == kLastPortOffset) {
            d.COLOUR = kPromptColour;  // DSP_ERROR
            WRITE_MESSAGE(e, DSP_ERR_MSG);
            return Outcome::kRefused;
        }
        d.PORT_OFFSET += kPortOffsetStep;
    }
    WRITE_2_DSP(e, pc::dsp_command::kSpeakerOn);  // DSP_DETECTED

    constexpr auto kBufferOffset = static_cast<std::uint16_t>(offsetof(DataArea, BUFFER));
    constexpr auto kBuffer2Offset = static_cast<std::uint16_t>(offsetof(DataArea, BUFFER2));
    for (; d.INDEX < kScreens; ++d.INDEX) {  // MAJOR_LOOP
        build_frame(e);
        BUILD_WAVEFORM(e);
        if (!RECALC(e, kBufferOffset)) {
            // The block would cross a DMA page: play a copy from BUFFER2, which never does.
            auto* area = reinterpret_cast<std::uint8_t*>(&d);
            std::memcpy(area + kBuffer2Offset, area + kBufferOffset,
                        static_cast<std::size_t>(d.DATA_LENGTH) + 1);
            // Called again for the address, since setup_dma would otherwise still point at BUFFER.
            RECALC(e, kBuffer2Offset);
        }
        // The channel must be ready before the play command below makes the DSP request data.
        setup_dma(e);
        WRITE_2_DSP(e, pc::dsp_command::kSetOutputRate);
        // The rate goes high byte first, 0x2B then 0x11, whereas the length below goes low byte
        // first.
        WRITE_2_DSP(e, static_cast<std::uint8_t>(kSampleRateHz >> 8));
        WRITE_2_DSP(e, static_cast<std::uint8_t>(kSampleRateHz & 0xFF));
        WRITE_2_DSP(e, pc::dsp_command::kSingleCycle8Bit);
        WRITE_2_DSP(e, static_cast<std::uint8_t>(d.DATA_LENGTH & 0xFF));
        WRITE_2_DSP(e, static_cast<std::uint8_t>(d.DATA_LENGTH >> 8));
        // CHECK_DMA_STATUS: the end of the block first, then the keyboard, without delay.
        while ((e.pc.in(pc::dma_port::kStatus)&kChannel1TerminalCount) == 0) {
            if (!e.pc.keyboard_check()) continue;
            // Other keys pressed during the transfer are read and dropped.
            if (e.pc.keyboard_read().scan == kEscScanCode) {
                WRITE_2_DSP(e, pc::dsp_command::kHalt8BitDma);
                WRITE_2_DSP(e, pc::dsp_command::kSpeakerOff);
                d.COLOUR = kPromptColour;
                WRITE_MESSAGE(e, DSP_ABORT_MSG);
                // Makes the command loop sound the bell, while the abort message stays until the
                // next key.
                return Outcome::kRefused;
            }
        }
    }  // DMA_FINISHED
    WRITE_MESSAGE(e, CLEAR_MSG);
    return Outcome::kDone;
}
