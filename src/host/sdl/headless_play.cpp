#include "host/sdl/headless_play.h"

#include <SDL.h>

#include <chrono>
#include <iostream>

#include "host/headless/headless_host.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/output_device.h"
#include "pc/sound_card.h"

namespace host::sdl {
namespace {

// Once the program has ended, how long the output may take to be heard to its end: its buffer
// and the ramp to silence, with room for a slow sound server.
constexpr auto kFinishWithin = std::chrono::seconds(5);

class SdlHeadlessAudio final : public HeadlessAudio {
  public:
    explicit SdlHeadlessAudio(playback::OutputChoice choice) : output_(std::move(choice)) {}
    bool start(std::string& error) override { return output_.open(pc::kDspPowerOnRateHz, error); }
    playback::Output& output() override { return output_; }

    void wait(pc::Pc&, int timeout_ms) override { output_.wait_for_events(timeout_ms); }

    double now_ms() override {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    }

    void finish(bool stalled) override {
        // A stalled sound server holds SDL's audio thread, and closing the device would wait
        // for it: the device is left to the process's end.
        if (stalled || output_.lost()) {
            left_ = output_.abandon();
            return;
        }
        // The output lets go of the device only once all it took has been heard and it has
        // come to rest at silence.
        output_.finish_playing(kFinishWithin);
        output_.close();
    }

    // The device was left open to the process's end: SDL's audio must not be shut down.
    bool left() const { return left_; }

  private:
    AudioOutput output_;
    bool left_ = false;
};

}  // namespace

int run_headless_play(const Options& options) {
    // The end signals stay the headless host's (its outputs leave no temporary file); SDL's
    // own handlers would turn them into an event nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        std::cerr << "quelm: --play: cannot start SDL: " << SDL_GetError() << "\n";
        return 1;
    }
    int status = 0;
    bool left = false;
    {
        prefer_server_output(options.output_device.value_or(""));
        SdlHeadlessAudio audio(output_choice(options));
        status = run_headless(options, &audio);
        left = audio.left();
    }
    // SDL_Quit would wait on the audio thread of a device left open.
    if (!left) SDL_Quit();
    return status;
}

}  // namespace host::sdl
