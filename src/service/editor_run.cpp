/*
 * Runs the editor on a virtual PC with a prepared list of keys and collects the message it ends
 * with. run_editor puts the start message loader in front of RunKeys as the PC's key source, and
 * RunKeys also hears the bell. The run ends by the PowerOff that RunKeys throws once its keys are
 * used up.
 */
#include "service/editor_run.h"

#include <utility>

#include "data_area.h"
#include "host/keys/keyboard_map.h"
#include "host/message/editor_message.h"
#include "pc/pc.h"
#include "shell/editor_shell.h"

namespace service {
namespace {

// Hands the run's keys over one a wait, an Esc when asked to abort, and powers the PC off when
// the editor waits with no key left.
class RunKeys final : public pc::KeySource, public pc::BellSink {
  public:
    // Keeps references, so the run and the result must outlive it.
    RunKeys(const EditorRun& run, EditorRunResult& result) : run_(run), result_(result) {}

    pc::KeyDue next_key_due() const override { return {std::nullopt, true}; }

    void take_due_keys(pc::Pc& pc, bool waiting, std::vector<pc::KeyPair>& keys) override {
        // Comes before the test for waiting, so Esc gets in during a transfer too. It is not
        // counted in next_.
        if (run_.abort && run_.abort->load() && !result_.abort_typed) {
            result_.abort_typed = true;
            keys.push_back(esc_key());
            return;
        }
        if (!waiting) return;
        // Reached with the keys used up, just before the power goes off. A run without keys ends
        // at its first wait, where started_ is still false, and on_wait is not called.
        if (started_ && next_ == run_.keys.size() && run_.on_wait) run_.on_wait(pc);
        started_ = true;
        if (next_ == run_.keys.size()) throw pc::PowerOff{};
        keys.push_back(run_.keys[next_++]);
    }

    // A bell after the second key and before the third records 2.
    void bell() override { result_.bells_after_keys.push_back(next_); }

  private:
    const EditorRun& run_;
    EditorRunResult& result_;
    std::size_t next_ = 0;
    bool started_ = false;
};

}  // namespace

EditorRunResult run_editor(const EditorRun& run) {
    EditorRunResult result{message::blank_message(), {}, false};
    RunKeys keys(run, result);
    host::StartMessageLoader loader(keys, kDefaultDataSegment, run.start);
    pc::HostLinks links;
    links.keys = &loader;
    links.audio = run.audio;
    links.pacer = run.pacer;
    links.bell = &keys;
    pc::Pc pc(pc::PcConfig{}, links);
    try {
        run_program(pc, kDefaultDataSegment);
    } catch (const pc::PowerOff&) {
        // No key left: the run is over.
    }
    // The PC object outlives the exception, so its memory can still be read.
    result.message = host::read_message(pc, kDefaultDataSegment);
    return result;
}

// Counts on from kF1, so 3 gives kF1 + 2. The result is dereferenced unchecked: number must be one
// that bios_key knows.
pc::KeyPair function_key(int number) {
    const auto key = static_cast<host::Key>(static_cast<int>(host::Key::kF1) + number - 1);
    return *host::bios_key(key, {}, {});
}

pc::KeyPair esc_key() {
    return *host::bios_key(host::Key::kEsc, {}, {});
}

}  // namespace service
