#pragma once

namespace bench {

// Benchmark names, shared with the ratio table.
inline constexpr const char* kRenderStepPlugin = "render_step/plugin_noop_bridge";
inline constexpr const char* kRenderStepStandIn = "render_step/plugin_stand_in_bridge";
inline constexpr const char* kRenderStepMock = "render_step/plugin_mock";
inline constexpr const char* kRenderStepFloor = "render_step/floor";
inline constexpr const char* kRenderStepFloorLibrary = "render_step/floor_with_library_calls";
inline constexpr const char* kRenderStepNaive = "render_step/naive";
inline constexpr const char* kRenderStepLiteral = "render_step/literal";
inline constexpr const char* kRenderStepTextureCasts = "render_step/texture_casts";
inline constexpr const char* kSubmitAlone = "submit/plugin_alone";
inline constexpr const char* kSubmitConcurrent = "submit/plugin_concurrent";
inline constexpr const char* kSubmitBesideSpinner = "submit/plugin_beside_spinner";
inline constexpr const char* kSubmitFlood = "submit/plugin_flood";
inline constexpr const char* kSubmitHandoffFloorAlone = "submit/handoff_floor_alone";
inline constexpr const char* kSubmitHandoffFloorConcurrent = "submit/handoff_floor_concurrent";
inline constexpr const char* kSubmitNaiveAlone = "submit/naive_alone";
inline constexpr const char* kSubmitNaiveConcurrent = "submit/naive_concurrent";
inline constexpr const char* kSubmitLiteralAlone = "submit/literal_alone";
inline constexpr const char* kSubmitLiteralConcurrent = "submit/literal_concurrent";
inline constexpr const char* kPaced = "paced/plugin_noop_bridge";

// Registers `rounds` rounds of every timed benchmark, each round one repetition of each,
// in the order they must run. Google Benchmark itself then runs one repetition of each.
// `minTime` is the run's --benchmark_min_time, of which some runs take a share.
void RegisterFramePathBenchmarks(int rounds, double minTime);

}  // namespace bench
