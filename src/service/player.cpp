/*
 * Plays one message through the editor and reports how the transfer went. With a sound output, a
 * CardPlayer is both the editor's audio sink and its pacer, and the outcome is what it reports of
 * the transfer. Without one, a BlockCounter takes the samples and judges from the planned block
 * lengths how far the transfer got. On either route the samples can also go to a WAV recorder,
 * which is saved once the editor has returned.
 */
#include "service/player.h"

#include <sys/stat.h>

#include <cstdio>
#include <numeric>
#include <vector>

#include "data_area.h"
#include "host/playback/card_player.h"
#include "host/recordings/wav_recorder.h"
#include "io/output.h"
#include "service/confirmation.h"
#include "service/editor_run.h"
#include "transfer/playback.h"

namespace service {
namespace {

// How long one wait may last while a block plays (the output's wake ends it sooner).
constexpr int kLongestPlayWaitMs = 100;

// Passes the card's samples on and tells when each block of the transfer starts, by the
// lengths the transfer gives its blocks.
class BlockCounter final : public pc::AudioSink {
  public:
    // next may be null, and the samples are then only counted. seen is kept as a reference, so the
    // function passed in has to outlive the counter.
    BlockCounter(const message::Message& message, pc::AudioSink* next,
                 const Player::BlockSeen& seen)
        : plan_(block_lengths(message.columns)), next_(next), seen_(seen) {}

    // One write may end a block and begin the next, so the samples are dealt out in steps. With
    // 100 samples missing from block 3, a write of 250 first gives it those 100, then tells block
    // 4 and puts the other 150 there, if block 4 is that long.
    void write(std::span<const std::uint8_t> samples, unsigned rate_hz) override {
        if (next_) next_->write(samples, rate_hz);
        std::uint64_t left = samples.size();
        while (left > 0 && block_ < kScreens) {
            if (in_block_ == 0 && seen_) seen_(block_ + 1);
            const std::uint64_t room = plan_[static_cast<std::size_t>(block_)] - in_block_;
            const std::uint64_t step = std::min(room, left);
            in_block_ += step;
            left -= step;
            samples_ += step;
            if (in_block_ == plan_[static_cast<std::size_t>(block_)]) {
                ++block_;
                in_block_ = 0;
            }
        }
        samples_ += left;  // after the last block: the card's level at rest
    }
    void halt() override {
        if (next_) next_->halt();
    }
    void speaker(bool on) override {
        if (next_) next_->speaker(on);
    }

    bool whole() const { return block_ == kScreens; }
    // The block under way, counted from 1; after the last one block_ + 1 would be one too many,
    // hence the cap.
    int block() const { return std::min(block_ + 1, kScreens); }
    std::uint64_t samples() const { return samples_; }

  private:
    BlockLengths plan_;
    pc::AudioSink* next_;
    const Player::BlockSeen& seen_;
    int block_ = 0;  // blocks played whole
    std::uint64_t in_block_ = 0;
    std::uint64_t samples_ = 0;
};

// The sound output's wait, telling each block as the player reaches it.
class BlockWaiter final : public host::playback::Waiter {
  public:
    BlockWaiter(SoundOutput& sound, host::playback::CardPlayer& player,
                const Player::BlockSeen& seen)
        : sound_(sound), player_(player), seen_(seen) {}
    // Told before waiting, so that the news is not held back by the wait. shown_ starts at 0,
    // which is no block's number, so block 1 is told too; further waits in the same block tell
    // nothing.
    void wait(pc::Pc& pc, int timeout_ms) override {
        if (const auto progress = player_.progress(); progress && progress->block != shown_) {
            shown_ = progress->block;
            if (seen_) seen_(shown_);
        }
        sound_.wait(pc, timeout_ms);
    }
    double now_ms() override { return sound_.now_ms(); }

  private:
    SoundOutput& sound_;
    host::playback::CardPlayer& player_;
    const Player::BlockSeen& seen_;
    int shown_ = 0;
};

}  // namespace

// An empty device name still counts as a device; only nullopt leaves sound_ null, and play() picks
// its route by that.
Player::Player(PlayerOptions options) : options_(std::move(options)) {
    if (options_.device) sound_ = make_sound_output(*options_.device, options_.level_db);
}

Player::~Player() = default;

// The name depends on the id alone, which lets play() find the file of an earlier play: id 42
// gives 00000042.wav. Eight digits is the least width, so longer ids are not cut.
std::string Player::wav_path(std::int64_t id) const {
    if (options_.wav_folder.empty()) return "";
    char name[32];
    std::snprintf(name, sizeof name, "%08lld.wav", static_cast<long long>(id));
    return options_.wav_folder + "/" + name;
}

bool Player::sound_output_ready(std::string& error) {
    if (!sound_) return true;
    return sound_->start(error);
}

PlayOutcome Player::play(std::int64_t id, const message::Message& message,
                         const std::atomic<bool>& abort, const BlockSeen& block_seen) {
    PlayOutcome outcome;
    std::string error;
    if (struct stat info{};
        !sound_ && !options_.wav_folder.empty() && stat(wav_path(id).c_str(), &info) == 0) {
        // Its WAV is in place (written whole, then put there): it was played, and is not
        // played again over it.
        outcome.sent = true;
        outcome.block = kScreens;
        outcome.wav = wav_path(id);
        return outcome;
    }
    std::optional<std::vector<io::Output>> outputs;
    host::WavRecorder wav;
    if (!options_.wav_folder.empty()) {
        outputs = io::open_outputs({{"--wav-folder", wav_path(id)}}, {}, error);
        if (!outputs || !wav.record_to(outputs->front(), error)) {
            outcome.error = error;
            return outcome;
        }
    }
    pc::AudioSink* recording = outputs ? &wav : nullptr;

    EditorRun run;
    run.start = message;
    run.keys = {function_key(8)};
    run.abort = &abort;
    if (sound_) {
        if (!sound_->start(error)) {
            outcome.output_lost = true;
            outcome.error = "the sound output cannot be opened: " + error;
            return outcome;
        }
        // Started before the editor runs, so that the receiver hears the transfer from its
        // beginning; if it cannot start, nothing is played.
        std::optional<Confirmation> confirmation;
        if (!options_.confirm_source.empty()) {
            confirmation.emplace(receiver_program(), options_.confirm_source);
            if (!confirmation->start(error)) {
                outcome.error = error;
                return outcome;
            }
        }
        host::playback::CardPlayer player(sound_->output(), kDefaultDataSegment,
                                          kLongestPlayWaitMs);
        BlockWaiter waiter(*sound_, player, block_seen);
        player.set_waiter(&waiter);
        player.record_to(recording);
        std::optional<host::playback::TransferOutcome> ended;
        run.audio = &player;
        run.pacer = &player;
        run.on_wait = [&](pc::Pc&) {
            // Only a filled answer is kept, so an empty one at a later wait does not wipe out the
            // end already noted.
            if (auto o = player.end_transfer()) ended = o;
        };
        run_editor(run);
        // The transfer may have ended after the last wait, so the player is asked once more.
        if (!ended) ended = player.end_transfer();
        sound_->finish();
        if (ended) {
            outcome.sent = ended->sent;
            outcome.block = ended->block;
            outcome.output_lost = ended->output_lost;
        }
        if (const auto stats = player.last_stats()) outcome.samples = stats->samples;
        // Finished after the output, so that it still listens while the output ends.
        if (confirmation) outcome.confirmation = confirmation->finish();
    } else {
        BlockCounter counter(message, recording, block_seen);
        run.audio = &counter;
        run_editor(run);
        outcome.sent = counter.whole();
        outcome.block = counter.block();
        outcome.samples = counter.samples();
    }
    if (outputs) {
        // A play whose WAV cannot be saved counts as not sent, even if the sound output has played
        // it to the end; wav is filled in only after the save.
        if (!wav.save(outputs->front(), error)) {
            outcome.sent = false;
            outcome.error = error;
            return outcome;
        }
        outcome.wav = wav_path(id);
    }
    return outcome;
}

nlohmann::json to_json(const PlayOutcome& o) {
    nlohmann::json j = {{"sent", o.sent},
                        {"block", o.block},
                        {"blocks", kScreens},
                        {"output_lost", o.output_lost},
                        {"samples", o.samples}};
    if (!o.wav.empty()) j["wav"] = o.wav;
    if (!o.error.empty()) j["error"] = o.error;
    if (!o.warnings.empty()) j["warnings"] = o.warnings;
    if (o.confirmation) j["confirmation"] = *o.confirmation;
    return j;
}

}  // namespace service
