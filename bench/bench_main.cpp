// Runs the frame-path benchmarks and prints their ratios. Ten rounds unless the command
// line asks for another number with --benchmark_repetitions: each round is one repetition
// of every benchmark, so the repetitions of a ratio's two sides alternate. Fails when a
// benchmark could not run as meant: the figures are only worth reading when every frame
// was really sent, with every write it needs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_path_bench.h"
#include "ratio_table.h"

namespace {

constexpr const char kRepetitionsFlag[] = "--benchmark_repetitions=";
constexpr const char kMinTimeFlag[] = "--benchmark_min_time=";

}  // namespace

int main(int argc, char** argv) {
    int rounds = 10;
    double minTime = 0.5;  // Google Benchmark's default; the flag stays for it to read too
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], kMinTimeFlag, sizeof kMinTimeFlag - 1) == 0)
            minTime = std::atof(argv[i] + sizeof kMinTimeFlag - 1);
        if (std::strncmp(argv[i], kRepetitionsFlag, sizeof kRepetitionsFlag - 1) == 0) {
            rounds = std::atoi(argv[i] + sizeof kRepetitionsFlag - 1);
            if (rounds < 1) {
                std::fprintf(stderr, "%s needs a number of at least 1\n", kRepetitionsFlag);
                return 1;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    // The rounds are the repetitions.
    std::string oneRepetition = std::string(kRepetitionsFlag) + "1";
    args.push_back(oneRepetition.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    bench::RegisterFramePathBenchmarks(rounds, minTime);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failedRuns() == 0 ? 0 : 1;
}
