// The benchmark functions of the frame path, registered by frame_path_bench.cpp. Each
// takes the camera count as its argument, except the paced runs, which take the rate.
#pragma once

#include <benchmark/benchmark.h>

#include "protocol_session.h"

namespace bench {

// One render event with its frame, through the plugin and the given protocol.
void RenderStepPlugin(benchmark::State& state, perf::Protocol protocol);
// The same bridge calls straight into the no-op runtime; with `libraryCalls`, also the
// graphics library's and Direct3D's calls for each texture record.
void RenderStepFloor(benchmark::State& state, bool libraryCalls);
void RenderStepTextureCasts(benchmark::State& state);
void RenderStepNaive(benchmark::State& state);
void RenderStepLiteral(benchmark::State& state);

void SubmitPluginAlone(benchmark::State& state);
void SubmitPluginBesideSpinner(benchmark::State& state);
void SubmitPluginConcurrent(benchmark::State& state);
void SubmitPluginFlood(benchmark::State& state);
void SubmitHandoffFloorAlone(benchmark::State& state);
void SubmitHandoffFloorConcurrent(benchmark::State& state);
void SubmitNaiveAlone(benchmark::State& state);
void SubmitNaiveConcurrent(benchmark::State& state);
void SubmitLiteralAlone(benchmark::State& state);
void SubmitLiteralConcurrent(benchmark::State& state);

// A script thread submitting at state.range(0) frames a second and a render thread
// running the event half a period later, each with cold caches.
void PacedRun(benchmark::State& state);

}  // namespace bench
