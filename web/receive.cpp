// The Receive panel's decoder: the samples of the microphone, pushed in by page.js as they come,
// decoded by the same receiver code as quelm-decode; each block is kept as it is completed.
#include <emscripten/emscripten.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/report.h"

namespace {

struct Reception {
    explicit Reception(double rate_hz) : decoder(rate_hz) { recording.rate_hz = rate_hz; }
    decode::Decoder decoder;
    decode::Recording recording;  // the blocks received so far
    std::vector<float> input;     // where page.js puts the next samples
    std::string json;
};

std::unique_ptr<Reception> reception;

}  // namespace

extern "C" {

// Starts a reception of samples at `rate_hz`, forgetting the last one. Returns where page.js
// writes up to `chunk` samples at a time for quelm_receive_feed.
EMSCRIPTEN_KEEPALIVE float* quelm_receive_start(double rate_hz, int chunk) {
    reception = std::make_unique<Reception>(rate_hz);
    reception->input.resize(static_cast<std::size_t>(chunk));
    return reception->input.data();
}

// Decodes the next `count` samples; returns how many blocks they completed.
EMSCRIPTEN_KEEPALIVE int quelm_receive_feed(int count) {
    if (!reception || count < 0 || static_cast<std::size_t>(count) > reception->input.size())
        return 0;
    reception->decoder.feed(std::span(reception->input.data(), static_cast<std::size_t>(count)));
    const std::vector<decode::DecodedBlock> blocks = reception->decoder.take_blocks();
    decode::Recording& recording = reception->recording;
    for (const decode::DecodedBlock& block : blocks) recording.blocks.push_back(block);
    recording.duration_s = reception->decoder.duration_s();
    recording.hearing = reception->decoder.hearing(false);
    return static_cast<int>(blocks.size());
}

// The input has ended: the blocks still open are decided. Returns how many that completed.
EMSCRIPTEN_KEEPALIVE int quelm_receive_end() {
    if (!reception) return 0;
    reception->decoder.end();
    const int completed = quelm_receive_feed(0);
    // What was heard, with the strongest frequencies when no block was good.
    decode::Recording& recording = reception->recording;
    recording.hearing =
        reception->decoder.hearing(recording.missing().size() == decode::kBlockCount);
    return completed;
}

// The reception so far in the receiver's JSON (a NUL-terminated string).
EMSCRIPTEN_KEEPALIVE const char* quelm_receive_json() {
    if (!reception) return "{\"blocks\": []}";
    reception->json = decode::json_report("microphone", reception->recording);
    return reception->json.c_str();
}
}
