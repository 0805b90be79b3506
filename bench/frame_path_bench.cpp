// The order the frame-path benchmarks run in. Each benchmark that enters the ratio table
// runs as one repetition per round, beside its partners in the same round, so that a
// change of the machine's load over the run hits a ratio's numerator and denominator
// alike instead of one block of repetitions and not the other.
#include "frame_path_bench.h"

#include <functional>
#include <string>

#include "frame_path_runs.h"
#include "thread_cpus.h"

namespace bench {
namespace {

using perf::Protocol;

double minTime = 0.5;  // Google Benchmark's own default

using Function = std::function<void(benchmark::State&)>;

// One repetition of `family` for `cameras` cameras. With a `share` below 1 it is timed for
// that share of the run's minimum time: for runs whose untimed half costs many times the
// timed one, where the full time would buy no precision worth its wait.
void Register(const char* family, Function function, int64_t cameras, double share = 1) {
    const std::string run = std::string(family) + "/cameras:" + std::to_string(cameras);
    auto* benchmark = benchmark::RegisterBenchmark(family, [run, function](benchmark::State& state) {
        SetCurrentRun(run);
        function(state);
    });
    benchmark->Arg(cameras)->ArgName("cameras")->UseManualTime()->Unit(benchmark::kNanosecond);
    if (share < 1) benchmark->MinTime(share * minTime);
}

void RegisterRound() {
    for (int64_t cameras : {1, 3, 8}) {
        Register(
            kRenderStepPlugin, [](benchmark::State& s) { RenderStepPlugin(s, Protocol::NoopBridge); }, cameras);
        Register(
            kRenderStepFloor, [](benchmark::State& s) { RenderStepFloor(s, false); }, cameras);
        Register(
            kRenderStepFloorLibrary, [](benchmark::State& s) { RenderStepFloor(s, true); }, cameras);
        Register(kRenderStepNaive, RenderStepNaive, cameras);
        Register(kRenderStepLiteral, RenderStepLiteral, cameras);
        Register(
            kRenderStepMock, [](benchmark::State& s) { RenderStepPlugin(s, Protocol::Mock); }, cameras);
        Register(kRenderStepTextureCasts, RenderStepTextureCasts, cameras);
    }
    Register(kSubmitAlone, SubmitPluginAlone, 3);
    Register(kSubmitConcurrent, SubmitPluginConcurrent, 3);
    Register(kSubmitBesideSpinner, SubmitPluginBesideSpinner, 3);
    Register(kSubmitFlood, SubmitPluginFlood, 3);
    Register(kSubmitHandoffFloorAlone, SubmitHandoffFloorAlone, 3);
    Register(kSubmitHandoffFloorConcurrent, SubmitHandoffFloorConcurrent, 3);
    // The naive render event, untimed here, costs some eighty times the submit.
    Register(kSubmitNaiveAlone, SubmitNaiveAlone, 3, 0.2);
    Register(kSubmitNaiveConcurrent, SubmitNaiveConcurrent, 3, 0.5);
    Register(kSubmitLiteralAlone, SubmitLiteralAlone, 3);
    Register(kSubmitLiteralConcurrent, SubmitLiteralConcurrent, 3);
}

}  // namespace

void RegisterFramePathBenchmarks(int rounds, double minTimeSeconds) {
    minTime = minTimeSeconds;
    for (int round = 0; round < rounds; ++round) RegisterRound();
    for (int64_t hz : {60, 144}) {
        const std::string run = std::string(kPaced) + "/hz:" + std::to_string(hz);
        benchmark::RegisterBenchmark(kPaced,
                                     [run](benchmark::State& state) {
                                         SetCurrentRun(run);
                                         PacedRun(state);
                                     })
            ->Arg(hz)
            ->ArgName("hz")
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    // Last: a stand-in runtime, once loaded, may stay in the process under the file name
    // the no-op runtime's benchmarks need.
    for (int round = 0; round < rounds; ++round) {
        for (int64_t cameras : {1, 3, 8}) {
            Register(
                kRenderStepStandIn, [](benchmark::State& s) { RenderStepPlugin(s, Protocol::StandInBridge); }, cameras);
        }
    }
}

}  // namespace bench
