// Decoding recordings in any format libsndfile reads (WAV, FLAC, AIFF, ...; integer or float
// samples; the first channel), from a file or from memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/recording.h"

namespace decode {

struct FileDecode {
    Recording recording;
    std::string error;  // why the recording could not be read; empty on success
    bool ok() const { return error.empty(); }
};

FileDecode decode_file(const std::string& path);
FileDecode decode_memory(std::span<const uint8_t> bytes);

}  // namespace decode
