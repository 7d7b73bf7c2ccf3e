// Feeds arbitrary text to the key-script parser: it must answer with keys or an error naming a
// line, never crash or hang.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/keys/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = host::parse_key_script(text);
    if (const auto* error = std::get_if<host::ScriptError>(&parsed)) {
        if (error->message.empty() || error->line < 1) std::abort();
    }
    return 0;
}
