// What a render event costs when it finds the longest backlog a capture can hold: it sends
// the oldest frame and drops every other one, freeing each spilled frame's storage. Beside
// it, in the same run, the event that finds one frame; the ratio says what the drop adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "capture/capture.h"
#include "frame_sample.h"
#include "protocol_session.h"

namespace {

constexpr uint32_t kCameras = 3;

void RenderEventWithBacklog(benchmark::State& state) {
    const auto backlog = static_cast<std::size_t>(state.range(0));
    perf::ProtocolSession session(perf::Protocol::Mock);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    ErrorCode error = Ok;
    Capture* capture = CreateCapture(&error);
    if (capture == nullptr) return state.SkipWithError(("CreateCapture failed with " + std::to_string(error)).c_str());
    perf::SampleFrame sample(kCameras, GetResourceContext(capture));
    const MurvenRenderEventFunc renderEvent = GetRenderEventFunc();

    bool refused = false;
    for (auto _ : state) {
        for (std::size_t i = 0; i < backlog; ++i) {
            sample.Advance();
            refused |= SubmitRenderFrame(capture, &sample.frame()) != Ok;
        }
        const auto start = std::chrono::steady_clock::now();
        renderEvent(0, capture);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // A lone frame kept behind the sent one would be the next round's oldest.
        renderEvent(0, capture);
    }
    const bool drained = capture::CaptureRegistry::Find(capture)->frames.ApproxSize() == 0;
    DestroyCapture(capture);
    if (refused) return state.SkipWithError("the backlog did not fit the queue");
    if (!drained) return state.SkipWithError("the backlog was not dropped");
}

BENCHMARK(RenderEventWithBacklog)
    ->Arg(1)
    ->Arg(static_cast<int64_t>(capture::FrameQueue::kRingSlots))
    ->Arg(static_cast<int64_t>(capture::FrameQueue::kMaxFrames))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
