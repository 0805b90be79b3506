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

using Function = std::function<void(benchmark::State&)>;

// One repetition of `family` for `cameras` cameras.
void Register(const char* family, Function function, int64_t cameras) {
    const std::string run = std::string(family) + "/cameras:" + std::to_string(cameras);
    benchmark::RegisterBenchmark(family,
                                 [run, function](benchmark::State& state) {
                                     SetCurrentRun(run);
                                     function(state);
                                 })
        ->Arg(cameras)
        ->ArgName("cameras")
        ->UseManualTime()
        ->Unit(benchmark::kNanosecond);
}

void RegisterRound() {
    for (int64_t cameras : {1, 3, 8}) {
        Register(kRenderStepPlugin, [](benchmark::State& s) { RenderStepPlugin(s, Protocol::NoopBridge); }, cameras);
        Register(kRenderStepFloor, [](benchmark::State& s) { RenderStepFloor(s, false); }, cameras);
        Register(kRenderStepFloorLibrary, [](benchmark::State& s) { RenderStepFloor(s, true); }, cameras);
        Register(kRenderStepNaive, RenderStepNaive, cameras);
        Register(kRenderStepLiteral, RenderStepLiteral, cameras);
        Register(kRenderStepMock, [](benchmark::State& s) { RenderStepPlugin(s, Protocol::Mock); }, cameras);
        Register(kRenderStepTextureCasts, RenderStepTextureCasts, cameras);
    }
    Register(kSubmitAlone, SubmitPluginAlone, 3);
    Register(kSubmitConcurrent, SubmitPluginConcurrent, 3);
    Register(kSubmitBesideSpinner, SubmitPluginBesideSpinner, 3);
    Register(kSubmitFlood, SubmitPluginFlood, 3);
    Register(kSubmitHandoffFloorAlone, SubmitHandoffFloorAlone, 3);
    Register(kSubmitHandoffFloorConcurrent, SubmitHandoffFloorConcurrent, 3);
    Register(kSubmitNaiveAlone, SubmitNaiveAlone, 3);
    Register(kSubmitNaiveConcurrent, SubmitNaiveConcurrent, 3);
    Register(kSubmitLiteralAlone, SubmitLiteralAlone, 3);
    Register(kSubmitLiteralConcurrent, SubmitLiteralConcurrent, 3);
}

}  // namespace

void RegisterFramePathBenchmarks(int rounds) {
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
            Register(kRenderStepStandIn, [](benchmark::State& s) { RenderStepPlugin(s, Protocol::StandInBridge); },
                     cameras);
        }
    }
}

}  // namespace bench
