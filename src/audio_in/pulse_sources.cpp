#include "audio_in/pulse_sources.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace audio_in {

namespace {

constexpr auto kAnswerWithin = std::chrono::seconds(2);

struct Query {
    std::vector<PulseSource> sources;
    bool listed = false;
};

void add_source(pa_context*, const pa_source_info* info, int end, void* user) {
    auto* query = static_cast<Query*>(user);
    if (end != 0) {
        query->listed = end > 0;
        return;
    }
    if (!info) return;
    query->sources.push_back({info->name ? info->name : "",
                              info->description ? info->description : "",
                              info->monitor_of_sink != PA_INVALID_INDEX});
}

}  // namespace

std::optional<std::vector<PulseSource>> pulse_sources() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return std::nullopt;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "quelm-decode");
    Query query;
    bool answered = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
        pa_operation* listing = nullptr;
        while (std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !listing)
                listing = pa_context_get_source_info_list(context, add_source, &query);
            if (listing && pa_operation_get_state(listing) != PA_OPERATION_RUNNING) {
                answered = query.listed;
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
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    if (!answered) return std::nullopt;
    return query.sources;
}

}  // namespace audio_in
