#include "service/sound_output.h"

#include <SDL.h>

#include <chrono>

#include "host/sdl/audio_output.h"
#include "host/sdl/output_device.h"
#include "pc/sound_card.h"

namespace service {
namespace {

// Once a transfer is over, how long the output may take to be heard to its end.
constexpr auto kFinishWithin = std::chrono::seconds(5);

class SdlSoundOutput final : public SoundOutput {
  public:
    explicit SdlSoundOutput(const host::playback::OutputChoice& choice) : output_(choice) {}

    bool start(std::string& error) override {
        if (!SDL_WasInit(SDL_INIT_EVENTS) && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
            error = SDL_GetError();
            return false;
        }
        if (output_.holds_device() && !output_.lost()) return true;
        return output_.open(pc::kDspPowerOnRateHz, error);
    }
    host::playback::Output& output() override { return output_; }

    void wait(pc::Pc&, int timeout_ms) override { output_.wait_for_events(timeout_ms); }

    double now_ms() override {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    }

    void finish() override { output_.finish_playing(kFinishWithin); }

  private:
    host::sdl::AudioOutput output_;
};

}  // namespace

std::unique_ptr<SoundOutput> make_sound_output(const std::string& device, double level_db) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The same names as the window's and --play's: a sound server's own output name first.
    host::sdl::prefer_server_output(device);
    return std::make_unique<SdlSoundOutput>(host::playback::OutputChoice{device, level_db});
}

}  // namespace service
