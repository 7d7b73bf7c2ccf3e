// quelm-soak: millions of random keys (undo, redo and paste among them, through the hosts' key
// gate) and hundreds of transfers with random aborts, headless, checking the editor's invariants
// along the way and reporting memory at the start and the end.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/video_bios.h"
#include "shell/editor_shell.h"
#include "support/command_keys.h"
#include "support/generated_keys.h"
#include "support/invariants.h"

namespace {

// Resident set size and its peak so far, in KiB, from /proc/self/status.
std::pair<long, long> memory_kib() {
    // Each label is six characters long, so the number is read from offset 6; atol skips the
    // blanks before it and stops at the unit after it. A value whose line is not found stays -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    long rss = -1, peak = -1;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    }
    return {rss, peak};
}

// Scan code and character of each key. next_key picks among them with equal chance.
constexpr pc::KeyPair kEditingKeys[] = {
    {0x3B, 0x00}, {0x3C, 0x00}, {0x3D, 0x00}, {0x3E, 0x00}, {0x3F, 0x00}, {0x40, 0x00},
    {0x4B, 0xE0}, {0x4D, 0xE0}, {0x53, 0xE0}, {0x0E, 0x08}, {0x0E, 0x7F}, {0x52, 0xE0},
    {0x48, 0xE0}, {0x50, 0xE0}, {0x0F, 0x09}, {0x0F, 0x00}, {0x41, 0x00}, {0x1C, 0x0D},
    {0x23, 0x08}, {0x4F, 0xE0}, {0x44, 0x00}, {0x01, 0x1B}, {0x43, 0x00}, {0x47, 0xE0}};
constexpr pc::KeyPair kNo = {0x31, 0x6E};
constexpr pc::KeyPair kYes = {0x15, 0x79};
constexpr pc::KeyPair kF8 = {0x42, 0x00};

// The source of the random keys, and the place where the invariants are checked: each request for
// a key first looks at the state the earlier keys left, then chooses the next one. The random
// choices all draw from random_, so their sequence follows from the seed. The counters are public
// for main's closing report.
class SoakKeys : public testing_support::GeneratedKeys {
  public:
    SoakKeys(std::uint64_t keys, std::uint64_t transfers, std::uint32_t seed,
             std::uint64_t check_every)
        : keys_left_(keys),
          transfer_every_(transfers ? keys / transfers : 0),
          check_every_(check_every),
          random_(seed),
          commands_(*this, kDefaultDataSegment) {}

    // The gate the keys reach the editor through, with undo, redo and paste.
    testing_support::CommandKeys& commands() { return commands_; }

    // Returns nullopt once the keys are used up. Otherwise the order matters: the check runs
    // before the new key is counted, so a failure report names the number of keys already typed
    // and lists them without the new one.
    std::optional<pc::KeyPair> next_key(pc::Pc& pc) override {
        if (keys_left_ == 0) return std::nullopt;
        const bool inside = testing_support::waiting_inside_prompt_or_help(pc);
        // check_every_ is tested before the modulo, which keeps 0 from dividing. A check that
        // falls due inside a prompt or the help page is skipped, not put off. The first one runs
        // before any key, when typed is 0.
        if (!inside && check_every_ && typed % check_every_ == 0) {
            const std::string broken = testing_support::check_editor_invariants(
                pc, data_area_at(pc.memory(), kDefaultDataSegment));
            if (!broken.empty()) {
                std::fprintf(stderr, "quelm-soak: after %llu keys: %s\nthe last keys:",
                             static_cast<unsigned long long>(typed), broken.c_str());
                // recent_at_ is the slot written next and so holds the oldest key: the list runs
                // from oldest to newest. Before 24 keys have been typed, the unused slots print as
                // 0x00:0x00.
                for (std::size_t i = 0; i < recent_.size(); ++i) {
                    const pc::KeyPair k = recent_[(recent_at_ + i) % recent_.size()];
                    std::fprintf(stderr, " 0x%02X:0x%02X", k.scan, k.chr);
                }
                std::fprintf(stderr, "\n");
                if (const char* log = std::getenv("QUELM_SOAK_LOG")) {
                    std::FILE* f = std::fopen(log, "w");
                    for (const pc::KeyPair k : all_)
                        std::fprintf(f, "0x%02X:0x%02X\n", k.scan, k.chr);
                    std::fclose(f);
                }
                std::exit(1);
            }
            ++checks;
        }
        --keys_left_;
        ++typed;
        // Taken once, when the 1000th key is counted. A shorter run leaves `warm` at -1.
        if (typed == kWarmUpKeys) warm = memory_kib();
        pc::KeyPair key;
        if (inside) {
            // Leave the help page; answer the exit prompt no, the erase prompt mostly no.
            const bool help = pc.video().shown_page() != 0;
            // Keys typed inside a prompt do not change last_top_, so it still holds the key that
            // opened this one.
            const bool exit_prompt = last_top_ == pc::KeyPair{0x43, 0x00};
            // Yes at the exit prompt could end the run early, so the answer there is always no. At
            // another prompt, one answer in eight on average is yes.
            key = help ? kEsc : (exit_prompt || random_() % 8 ? kNo : kYes);
        } else {
            // Not ==, because the due key may fall inside a prompt; the transfer then starts at
            // the next key outside one. The next due point moves by a fixed step, so a late start
            // does not shift the ones after it.
            if (transfer_every_ && typed >= next_transfer_at_) {
                next_transfer_at_ += transfer_every_;
                key = kF8;
                ++transfers;
                // About half the transfers get an abort, 0 to 13999 ms from now on the emulated
                // machine's clock.
                if (random_() % 2) abort_at(pc::later_by_ms(pc.clock().now(), random_() % 14000));
            } else if (random_() % 40 == 0) {
                // The hosts' commands: undo and redo, and a paste of one of a few texts.
                const unsigned pick = random_() % 3;
                key = pick == 0   ? testing_support::kUndoPair
                      : pick == 1 ? testing_support::kRedoPair
                                  : testing_support::kPastePair;
                // The text is handed over before the paste key itself is returned.
                if (pick == 2)
                    commands_.paste_next(
                        testing_support::paste_text(static_cast<std::uint8_t>(random_())));
                ++commands_typed;
            } else if (random_() % 3 == 0) {
                // About a third of the keys that are left by the branches above.
                key = kEditingKeys[random_() % std::size(kEditingKeys)];
            } else {
                // The characters run from 0x20 to 0x7E (0x20 + 94), the printable ASCII range, all
                // with the same scan code.
                key = {0x1E, static_cast<std::uint8_t>(0x20 + random_() % 95)};
            }
            last_top_ = key;
        }
        remember(key);
        return key;
    }

    static constexpr std::uint64_t kWarmUpKeys = 1000;
    std::uint64_t typed = 0, checks = 0, transfers = 0, commands_typed = 0;
    std::pair<long, long> warm{-1, -1};  // memory once the first keys and checks have run

  private:
    void remember(pc::KeyPair key) {
        // The full history is kept only when a log is wanted, as it grows with every key; the ring
        // below has a fixed size and is always filled.
        if (std::getenv("QUELM_SOAK_LOG")) all_.push_back(key);
        recent_[recent_at_] = key;
        recent_at_ = (recent_at_ + 1) % recent_.size();
    }

    std::array<pc::KeyPair, 24> recent_{};
    std::vector<pc::KeyPair> all_;
    std::size_t recent_at_ = 0;
    std::uint64_t keys_left_;
    std::uint64_t transfer_every_;
    // Starts one interval in, so the first keys are typed before any transfer. It reads
    // transfer_every_, which must stay declared above it, since members are initialised in the
    // order of their declaration.
    std::uint64_t next_transfer_at_ = transfer_every_;
    std::uint64_t check_every_;
    std::mt19937 random_;
    pc::KeyPair last_top_{};  // the last key typed at the top of the command loop
    // Declared last, so it is constructed after the other members of the object it is given a
    // reference to.
    testing_support::CommandKeys commands_;
};

std::uint64_t number_option(int argc, char** argv, const char* name, std::uint64_t fallback) {
    // Stops at the last argument that still has a value after it. When an option is repeated, the
    // first one counts.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) {
            char* end = nullptr;
            const unsigned long long value = std::strtoull(argv[i + 1], &end, 10);
            // Anything left after the digits, as in "10k", ends the program with status 2.
            if (*end != '\0') {
                std::fprintf(stderr, "quelm-soak: %s takes a whole number, not '%s'\n", name,
                             argv[i + 1]);
                std::exit(2);
            }
            return value;
        }
    return fallback;
}

constexpr const char* kUsage =
    "usage: quelm-soak [--keys N] [--transfers N] [--seed N] [--check-every N]\n"
    "\n"
    "Types random keys into the editor headless, starts transfers with random aborts, checks\n"
    "the editor's invariants along the way and reports resident memory at the start, after\n"
    "the first 1000 keys and at the end. Exit status 0 when every check held; 1 when one\n"
    "broke (the last keys are printed, and every key is written to $QUELM_SOAK_LOG when\n"
    "set); 2 for bad options.\n"
    "\n"
    "  --keys N         keys to type (default 10000000)\n"
    "  --transfers N    transfers to start among them (default 1000)\n"
    "  --seed N         seed of the random keys (default 1)\n"
    "  --check-every N  check the invariants every N keys (default 100; 0: never)\n"
    "  --help           this text\n";

}  // namespace

int main(int argc, char** argv) {
    // Options come in pairs, a name and its value, hence the step of two. All names are checked
    // here before number_option reads any value.
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((name != "--keys" && name != "--transfers" && name != "--seed" &&
             name != "--check-every") ||
            i + 1 >= argc) {
            std::fprintf(stderr, "quelm-soak: bad option '%s'\n%s", name.c_str(), kUsage);
            return 2;
        }
    }
    const std::uint64_t keys = number_option(argc, argv, "--keys", 10'000'000);
    const std::uint64_t transfer_count = number_option(argc, argv, "--transfers", 1000);
    const auto seed = static_cast<std::uint32_t>(number_option(argc, argv, "--seed", 1));
    const std::uint64_t check_every = number_option(argc, argv, "--check-every", 100);

    // Declared before the Pc, and so destroyed after it: the links hold a pointer to the gate
    // inside this object.
    SoakKeys source(keys, transfer_count, seed, check_every);
    pc::HostLinks links;
    links.keys = &source.commands().gate();
    pc::Pc pc(pc::PcConfig{}, links);
    // Measured with the machine built but before the program runs, as the base for the later
    // figures.
    const auto [rss_start, peak_start] = memory_kib();
    std::printf("start: RSS %ld KiB, peak %ld KiB\n", rss_start, peak_start);
    try {
        // PowerOff is an ordinary end of the run. A broken invariant exits from within next_key,
        // so the report below is reached only when every check held.
        run_program(pc, kDefaultDataSegment);
    } catch (const pc::PowerOff&) {
    }
    const auto [rss_end, peak_end] = memory_kib();
    std::printf("after %llu keys: RSS %ld KiB, peak %ld KiB\n",
                static_cast<unsigned long long>(SoakKeys::kWarmUpKeys), source.warm.first,
                source.warm.second);
    std::printf("end:   RSS %ld KiB, peak %ld KiB\n", rss_end, peak_end);
    std::printf(
        "%llu keys (%llu of them undo, redo or paste), %llu transfers (%llu aborted), "
        "%llu invariant checks, no violation\n",
        static_cast<unsigned long long>(source.typed),
        static_cast<unsigned long long>(source.commands_typed),
        static_cast<unsigned long long>(source.transfers),
        static_cast<unsigned long long>(source.aborts()),
        static_cast<unsigned long long>(source.checks));
    return 0;
}
