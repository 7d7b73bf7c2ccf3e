// The recordings the receiver's tests feed through audio paths: one from the test transmitter,
// one made by the real editor from a key script, each with the columns it must decode to.
#pragma once

#include <string>

#include "decode/signal_synth.h"

namespace recordings {

struct Source {
    std::string wav;          // 8-bit mono 11025 Hz WAV of a full transfer
    synth::Message expected;  // the message's 288 columns
    std::string unavailable;  // why there is no such recording here; empty when there is
};

// The test transmitter's transfer of synth::test_message().
const Source& synthesized();

// `quelm --headless` typing text in all six fonts and pressing F8; expected columns read from
// its screenshot. Made once per test run.
const Source& from_editor();

// The key script behind from_editor().
extern const char* const kEditorScript;

// Runs the editor headless on a key script, writing a WAV and a screenshot; "" on success,
// else what went wrong.
std::string run_editor(const std::string& script, const std::string& wav, const std::string& png);

// The 288 columns the editor's dot-matrix view shows in a screenshot; "" on success.
std::string screenshot_columns(const std::string& png, synth::Message& columns);

// A directory for files that live as long as the test run.
std::string scratch_path(const std::string& name);

}  // namespace recordings
