// Output files are written atomically: into a temporary file beside the target, then renamed
// over it, so a reader never sees a partial file and a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace host {

// Writes `bytes` to `path`. On failure returns false and says why in `error`.
bool write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           std::string& error);

// Lets `write` fill a temporary file (given its path) and renames it to `path` when `write`
// returns true; otherwise the temporary file is removed.
bool write_via_temporary(
    const std::string& path,
    const std::function<bool(const std::string& temp_path, std::string& error)>& write,
    std::string& error);

// Why `path` cannot be written (its folder is missing or not writable), or "" when it can.
std::string output_path_problem(const std::string& path);

}  // namespace host
