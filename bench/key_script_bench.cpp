// How fast the largest key script the headless host reads (16 MiB) is parsed, and how much
// memory its keys take. Three kinds of script: one key a token ("a a a ..."), one key a byte in
// quoted text, and a mix of named keys, modifiers, pairs and times. The target is under a second
// for each, in memory linear in the keys.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "host/headless/headless_host.h"
#include "host/keys/key_script.h"

namespace {

std::string script_of(const std::string& unit) {
    std::string script;
    script.reserve(host::kMaxKeyScriptBytes);
    while (script.size() + unit.size() <= host::kMaxKeyScriptBytes) script += unit;
    return script;
}

void parse(benchmark::State& state, const std::string& unit) {
    const std::string script = script_of(unit);
    std::size_t keys = 0;
    std::size_t held_bytes = 0;
    for (auto _ : state) {
        auto parsed = host::parse_key_script(script);
        const auto& result = std::get<host::KeyScript>(parsed);
        keys = result.keys.size();
        held_bytes = result.keys.capacity() * sizeof(host::ScriptKey);
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["bytes_per_key"] = static_cast<double>(held_bytes) / static_cast<double>(keys);
}

void BM_ParseKeyScriptOfSingleKeys(benchmark::State& state) {
    parse(state, "a ");
}
void BM_ParseKeyScriptOfText(benchmark::State& state) {
    parse(state, "\"" + std::string(1000, 'x') + "\"\n");
}
void BM_ParseKeyScriptOfMixedTokens(benchmark::State& state) {
    parse(state, "Left Ctrl+h Shift+Tab Alt+F1 0x1C:0x0D @1.5 \"Ab\" KP7 NumLock F8 # note\n");
}

BENCHMARK(BM_ParseKeyScriptOfSingleKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseKeyScriptOfText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseKeyScriptOfMixedTokens)->Unit(benchmark::kMillisecond);

}  // namespace
