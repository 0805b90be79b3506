// Runs the frame-path benchmarks and prints their ratios. Ten repetitions unless the
// command line asks for another number. Fails when a benchmark could not run as meant:
// the figures are only worth reading when every frame was really sent.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame_path_bench.h"
#include "ratio_table.h"

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=10";
    bool repetitionsGiven = false;
    for (char* arg : args) repetitionsGiven |= std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
    if (!repetitionsGiven) args.push_back(repetitions.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    bench::RegisterFramePathBenchmarks();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failedRuns() == 0 ? 0 : 1;
}
