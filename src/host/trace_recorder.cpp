/*
 * Passes the trace collected in memory to write_file_atomically, viewing the string's bytes in
 * place without a copy.
 */
#include "host/trace_recorder.h"

#include "host/atomic_file.h"

namespace host {

bool TraceRecorder::save(const std::string& path, std::string& error) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text_.data());
    return write_file_atomically(path, std::span<const std::uint8_t>(bytes, text_.size()), error);
}

}  // namespace host
