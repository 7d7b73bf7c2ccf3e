/*
 * Asks a PulseAudio server for its sources or sinks and returns them as plain lists, blocking the
 * caller meanwhile. Each public function puts a query on its stack and passes ask_server a
 * callable that starts the listing; the library then calls add_source or add_sink once per entry,
 * from inside the loop ask_server runs. A list counts only if both the operation ended and the
 * callback saw the end marker.
 */
#include "audio_in/pulse_sources.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>

namespace audio_in {

namespace {

// One budget for connecting and listing together, checked between waits of up to 50 ms, so a
// silent server costs about 2.05 s at worst.
constexpr auto kAnswerWithin = std::chrono::seconds(2);

struct SourceQuery {
    std::vector<PulseSource> sources;
    bool listed = false;
};

void add_source(pa_context*, const pa_source_info* info, int end, void* user) {
    auto* query = static_cast<SourceQuery*>(user);
    if (end != 0) {
        // A positive end marks a complete list, a negative one an error; entries gathered before
        // an error are then dropped by the caller.
        query->listed = end > 0;
        return;
    }
    if (!info) return;
    query->sources.push_back({info->name ? info->name : "",
                              info->description ? info->description : "",
                              info->monitor_of_sink != PA_INVALID_INDEX});
}

struct SinkQuery {
    std::vector<PulseSink> sinks;
    bool listed = false;
};

void add_sink(pa_context*, const pa_sink_info* info, int end, void* user) {
    auto* query = static_cast<SinkQuery*>(user);
    if (end != 0) {
        query->listed = end > 0;
        return;
    }
    if (!info) return;
    query->sinks.push_back(
        {info->name ? info->name : "", info->description ? info->description : ""});
}

// Connects to the server, starts the listing `ask` starts once it is ready, and runs the loop
// until the listing is done; false when no server answered in time.
bool ask_server(const std::function<pa_operation*(pa_context*)>& ask) {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "quelm");
    bool answered = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
        pa_operation* listing = nullptr;
        while (std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            // Good covers the connecting states as well as ready; a failed or terminated context
            // ends the wait early.
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !listing) listing = ask(context);
            // A cancelled operation also stops running, which is why callers check `listed` too.
            if (listing && pa_operation_get_state(listing) != PA_OPERATION_RUNNING) {
                answered = true;
                break;
            }
            // Waits at most 50 ms for the server, so that the deadline holds.
            if (pa_mainloop_prepare(loop, 50'000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        if (listing) pa_operation_unref(listing);
        pa_context_disconnect(context);
    }
    // The context uses the loop's API, so it is released before the loop.
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return answered;
}

}  // namespace

std::optional<std::vector<PulseSource>> pulse_sources() {
    SourceQuery query;
    if (!ask_server([&](pa_context* context) {
            return pa_context_get_source_info_list(context, add_source, &query);
        }) ||
        !query.listed)
        return std::nullopt;
    // May be empty: a server with no sources gives an empty list, not nullopt.
    return query.sources;
}

std::optional<std::vector<PulseSink>> pulse_sinks() {
    SinkQuery query;
    if (!ask_server([&](pa_context* context) {
            return pa_context_get_sink_info_list(context, add_sink, &query);
        }) ||
        !query.listed)
        return std::nullopt;
    return query.sinks;
}

}  // namespace audio_in
