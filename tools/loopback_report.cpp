// quelm-loopback-report: compares a recording of a transfer through a sound server with what
// the card played (a headless WAV or the window's --wav) and prints the figures, one
// "name value" a line: blocks decoded, digital-zero runs, block 0's leader, samples lost, the
// gaps between blocks and how the output came to rest.
#include <cstdio>
#include <string>

#include "support/loopback_analysis.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quelm-loopback-report RECORDING REFERENCE.wav\n");
        return 2;
    }
    testing_support::Samples recording, reference;
    std::string error;
    if (!testing_support::read_samples(argv[1], recording, error) ||
        !testing_support::read_samples(argv[2], reference, error)) {
        std::fprintf(stderr, "quelm-loopback-report: %s\n", error.c_str());
        return 2;
    }
    const testing_support::LoopbackReport report =
        testing_support::analyse_loopback(recording, reference);
    std::fputs(testing_support::report_lines(report).c_str(), stdout);
    return report.error.empty() ? 0 : 1;
}
