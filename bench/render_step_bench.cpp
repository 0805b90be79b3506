// The render step: the plugin's render event against the floor of its bridge calls, the
// floor with the graphics library's calls, the naive and the literal paths.
#include <memory>
#include <vector>

#include "bench_support.h"
#include "bridge_call_count.h"
#include "floor_frame.h"
#include "frame_path_runs.h"
#include "frame_sets.h"
#include "graphics/plom_library.h"
#include "literal_frame_path.h"
#include "naive_frame_path.h"

namespace bench {
namespace {

using perf::Protocol;
using perf::ProtocolSession;

uint32_t Cameras(const benchmark::State& state) { return static_cast<uint32_t>(state.range(0)); }
// Read after the timed loop: before it starts, state.iterations() is still zero, and the checks
// would then be given no frames.
uint64_t Frames(const benchmark::State& state) { return state.iterations() * kFramesPerIteration; }

// Times the render half of a baseline's batches. Each batch is submitted first, counted under the
// script role but left out of the time, and what RenderAll takes is the batch's figure. A failed
// session, an unsent frame or a failed Check returns before Report, so such a run reports no role
// counts.
template <typename Path>
void RenderStepBaseline(benchmark::State& state) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    BridgeCallCount calls;
    BaselineSet<Path> paths(Cameras(state), session.runtimeSet());
    paths.WarmUp();

    // Updated with &=, which keeps one failure from any batch to the end and, unlike &&, still
    // makes the call after a failure, so later batches do their full work.
    bool ok = true;
    RoleCounts counts;
    // Started after the warm-up, since Check is given the timed batches' frames alone and warm-up
    // writes would not fit that number.
    calls.Start();
    for (auto _ : state) {
        paths.NextFrames();
        Counted(counts.script, [&] { paths.SubmitAll(); });
        double seconds = 0;
        // The clock runs inside the counting window, so what Counted does on entry and exit stays
        // out of the time.
        Counted(counts.render, [&] { seconds = Seconds([&] { ok &= paths.RenderAll(); }); });
        counts.Timed(state, seconds);
    }
    if (!ok) return state.SkipWithError("a frame was not sent");
    if (!calls.Check(state, Frames(state), Cameras(state), Cameras(state))) return;
    counts.Report(state, Frames(state));
}

}  // namespace

// The same measurement for the plugin's captures, over the protocol the caller picks. The session
// is declared before the captures, so it is destroyed after them.
void RenderStepPlugin(benchmark::State& state, Protocol protocol) {
    ProtocolSession session(protocol);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    CaptureSet captures(Cameras(state));
    if (!captures.failure().empty()) return state.SkipWithError(captures.failure().c_str());
    for (int i = 0; i < kWarmUpRounds; ++i) {
        captures.SubmitAll();
        captures.RenderAll();
    }

    // Only the no-op runtime counts what it is given.
    std::unique_ptr<BridgeCallCount> calls;
    if (protocol == Protocol::NoopBridge) calls = std::make_unique<BridgeCallCount>();
    // Null for the other protocols, whose runs are then held to AllSent alone and not to a number
    // of writes.
    if (calls) calls->Start();
    RoleCounts counts;
    for (auto _ : state) {
        captures.NextFrames();
        Counted(counts.script, [&] { captures.SubmitAll(); });
        double seconds = 0;
        Counted(counts.render, [&] { seconds = Seconds([&] { captures.RenderAll(); }); });
        counts.Timed(state, seconds);
    }
    if (!captures.AllSent()) return state.SkipWithError("a frame was not sent");
    if (calls && !calls->Check(state, Frames(state), Cameras(state), Cameras(state))) return;
    counts.Report(state, Frames(state));
}

// Nothing is submitted here: frames built beforehand are sent in one loop, so the script role's
// counts are left untouched. The choice by libraryCalls is made per frame inside the timed part,
// in both variants.
void RenderStepFloor(benchmark::State& state, bool libraryCalls) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    const bridge_sdk::ZamSDKSetFn set = session.runtimeSet();
    SampleSet samples(Cameras(state));
    std::vector<FloorFrame> frames;
    // No space is reserved, so the vector moves or copies earlier frames as it grows; a FloorFrame
    // must stay usable after that.
    for (std::size_t i = 0; i < samples.size(); ++i) frames.emplace_back(samples.frame(i));

    BridgeCallCount calls;
    calls.Start();
    bool ok = true;
    RoleCounts counts;
    for (auto _ : state) {
        double seconds = 0;
        Counted(counts.render, [&] {
            seconds = Seconds([&] {
                for (FloorFrame& frame : frames) ok &= libraryCalls ? frame.SendWithLibraryCalls(set) : frame.Send(set);
            });
        });
        counts.Timed(state, seconds);
    }
    if (!ok) return state.SkipWithError("a write failed");
    if (!calls.Check(state, Frames(state), Cameras(state), Cameras(state))) return;
    counts.Report(state, Frames(state));
}

// The work before each texture record, written plainly: the context's lookup, the graphics
// library's cast, a dynamic_pointer_cast to the Direct3D 11 render buffer and the texture
// description. Shown beside the floor for scale; the bridge protocol's own downcast is
// cheaper (it compares the exact type first and takes no second owner).
void RenderStepTextureCasts(benchmark::State& state) {
    SampleSet samples(Cameras(state));
    int32_t formats = 0;
    RoleCounts counts;
    for (auto _ : state) {
        double seconds = 0;
        Counted(counts.render, [&] {
            seconds = Seconds([&] {
                for (std::size_t i = 0; i < samples.size(); ++i) {
                    const RenderFrame& frame = samples.frame(i);
                    for (uint32_t b = 0; b < frame.bindingCount; ++b) {
                        // Two textures per binding: a frame with 3 bindings does the lookup, cast
                        // and description 6 times.
                        for (uint32_t id : {frame.bindings[b].colorTextureId, frame.bindings[b].depthTextureId}) {
                            const auto buffer = std::dynamic_pointer_cast<vun::plom::RenderBufferDX11>(
                                vun::plom::CastRenderBuffer(frame.context->resources[id]));
                            D3D11_TEXTURE2D_DESC desc{};
                            buffer->texture()->GetDesc(&desc);
                            formats += static_cast<int32_t>(desc.Format) + buffer->width();
                        }
                    }
                }
            });
        });
        counts.Timed(state, seconds);
    }
    // Uses the sum, so the compiler cannot discard it as a dead result.
    benchmark::DoNotOptimize(formats);
    counts.Report(state, Frames(state));
}

// The template has internal linkage, so these plain functions are how other files reach its two
// instantiations.
void RenderStepNaive(benchmark::State& state) { RenderStepBaseline<NaiveFramePath>(state); }
void RenderStepLiteral(benchmark::State& state) { RenderStepBaseline<LiteralFramePath>(state); }

}  // namespace bench
