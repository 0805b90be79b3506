// Submit: the plugin's alone, beside a spinning neighbour, beside a draining render thread
// and flooding it; the bare hand-off floor, the naive and the literal paths, alone and
// beside a render thread.
#include <atomic>
#include <memory>

#include "bench_support.h"
#include "bridge_call_count.h"
#include "frame_path_runs.h"
#include "frame_sets.h"
#include "literal_frame_path.h"
#include "naive_frame_path.h"

namespace bench {
namespace {

using perf::Protocol;
using perf::ProtocolSession;

constexpr uint32_t kCameras = 3;  // the submit runs' frames: 3 cameras, 3 bindings
uint64_t Frames(const benchmark::State& state) { return state.iterations() * kFramesPerIteration; }
// The frames of a run beside a render thread, its warm-up included: a path may show an
// empty queue while it still writes the frame it took, so the writes are counted from
// before the warm-up and read once the render thread has been joined. A baseline may
// also leave a frame unsent: one that arrives while its render event drops what is behind
// the frame it sent.
uint64_t FramesWithWarmUp(const benchmark::State& state) {
    return Frames(state) + uint64_t{kWarmUpRounds} * kFramesPerIteration;
}

// The timed part of every submit benchmark: per batch, the next frames, their submits
// timed and counted as the script role, then `after` untimed.
template <typename Paths, typename After>
void TimeSubmits(benchmark::State& state, Paths& paths, RoleCounts& counts, After after) {
    CpuSampler cpus;
    for (auto _ : state) {
        double seconds = 0;
        paths.NextFrames();
        Counted(counts.script, [&] { seconds = Seconds([&] { paths.SubmitAll(); }); });
        counts.Timed(state, seconds);
        cpus.Sample();
        after();
    }
    RecordThreadCpus(ThreadRole::Script, cpus.seen());
}

// Submits while a render thread drains the same paths as fast as it can. Each batch waits,
// untimed, until the render thread has taken it, as a game's next frame waits for its
// render event: every submit then meets the render thread working, but never a backlog
// that a game would not have. The render role's counts are the render thread's.
template <typename Paths, typename Drain>
void TimeSubmitsBesideRenderThread(benchmark::State& state, Paths& paths, RoleCounts& counts, Drain drain) {
    DrainingThread renderThread(drain);
    for (int i = 0; i < kWarmUpRounds; ++i) {
        paths.SubmitAll();
        paths.AwaitDrained();
    }
    renderThread.StartCounting();
    TimeSubmits(state, paths, counts, [&] { paths.AwaitDrained(); });
    counts.render = renderThread.Stop();
}

// The plugin's captures over the no-op runtime, warmed up; null (and `state` failed)
// when the session or a capture could not be made.
struct PluginRun {
    ProtocolSession session{Protocol::NoopBridge};
    std::unique_ptr<CaptureSet> captures;
    std::unique_ptr<BridgeCallCount> calls;

    bool Open(benchmark::State& state, bool warmUp) {
        if (!session.failure().empty()) {
            state.SkipWithError(session.failure().c_str());
            return false;
        }
        captures = std::make_unique<CaptureSet>(kCameras);
        if (!captures->failure().empty()) {
            state.SkipWithError(captures->failure().c_str());
            return false;
        }
        calls = std::make_unique<BridgeCallCount>();
        for (int i = 0; warmUp && i < kWarmUpRounds; ++i) {
            captures->SubmitAll();
            captures->RenderAll();
        }
        calls->Start();
        return true;
    }
    // Every frame since the count started sent once, with all its writes.
    bool Sent(benchmark::State& state, uint64_t frames, Drops drops = Drops::None) {
        if (!captures->AllSent()) {
            state.SkipWithError("a frame was not sent");
            return false;
        }
        return calls->Check(state, frames, kCameras, kCameras, drops);
    }
};

// A baseline's submits, alone (the same thread drains between batches, untimed) or beside
// a render thread.
template <typename Path, bool kBesideRenderThread>
void SubmitBaseline(benchmark::State& state) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    BaselineSet<Path> paths(kCameras, session.runtimeSet());
    if constexpr (!kBesideRenderThread) paths.WarmUp();  // the render thread's run warms up with it
    BridgeCallCount calls;
    calls.Start();
    RoleCounts counts;
    if constexpr (kBesideRenderThread) {
        TimeSubmitsBesideRenderThread(state, paths, counts, [&] { paths.DrainAll(); });
    } else {
        TimeSubmits(state, paths, counts, [&] { Counted(counts.render, [&] { paths.DrainAll(); }); });
    }
    if (!paths.AllSent()) return state.SkipWithError("a frame was not sent");
    const uint64_t frames = kBesideRenderThread ? FramesWithWarmUp(state) : Frames(state);
    if (!calls.Check(state, frames, kCameras, kCameras, kBesideRenderThread ? Drops::Allowed : Drops::None)) return;
    counts.Report(state, Frames(state));
}

}  // namespace

// Submit with nothing else running: the same thread drains, untimed, between batches.
void SubmitPluginAlone(benchmark::State& state) {
    PluginRun run;
    if (!run.Open(state, true)) return;
    RoleCounts counts;
    TimeSubmits(state, *run.captures, counts, [&] { Counted(counts.render, [&] { run.captures->RenderAll(); }); });
    if (!run.Sent(state, Frames(state))) return;
    counts.Report(state, Frames(state));
}

// Submit alone while another thread spins on memory of its own: what a busy neighbour
// costs on this machine, with no data shared.
void SubmitPluginBesideSpinner(benchmark::State& state) {
    PluginRun run;
    if (!run.Open(state, true)) return;
    std::atomic<uint64_t> spins{0};
    DrainingThread spinner([&] { spins.fetch_add(1, std::memory_order_relaxed); });
    RoleCounts counts;
    TimeSubmits(state, *run.captures, counts, [&] { Counted(counts.render, [&] { run.captures->RenderAll(); }); });
    spinner.Stop();
    if (!run.Sent(state, Frames(state))) return;
    counts.Report(state, Frames(state));
}

// Submit while a render thread drains the same captures.
void SubmitPluginConcurrent(benchmark::State& state) {
    PluginRun run;
    if (!run.Open(state, false)) return;
    RoleCounts counts;
    TimeSubmitsBesideRenderThread(state, *run.captures, counts, [&] { run.captures->RenderAll(); });
    // A frame that arrives while an event drops is kept, as the one newer frame behind the
    // sent one: beside the render thread too, every frame must be sent.
    if (!run.Sent(state, FramesWithWarmUp(state))) return;
    counts.Report(state, Frames(state));
}

// Submit with no pause at all while the render thread drains: the game outruns its render
// thread, most frames are dropped unsent, frames beyond the ring spill to the heap, and a
// full queue refuses frames. Shown for what it costs, not held to a target; how many
// frames are sent depends on the race, but each is sent whole.
void SubmitPluginFlood(benchmark::State& state) {
    PluginRun run;
    if (!run.Open(state, false)) return;
    CaptureSet& captures = *run.captures;
    DrainingThread renderThread([&] { captures.RenderAll(); });
    for (int i = 0; i < kWarmUpRounds; ++i) captures.SubmitAll();
    renderThread.StartCounting();

    RoleCounts counts;
    TimeSubmits(state, captures, counts, [] {});
    counts.render = renderThread.Stop();
    captures.RenderAll();
    captures.RenderAll();  // a lone frame kept behind the last one sent
    if (!captures.Drained()) return state.SkipWithError("a frame was left queued");
    // Unpaced, the script thread can run a full queue ahead of the render thread.
    state.counters["refused_per_frame"] =
        static_cast<double>(captures.submitFailures()) / static_cast<double>(Frames(state));
    if (!run.calls->Check(state, FramesWithWarmUp(state), kCameras, kCameras, Drops::Allowed)) return;
    counts.Report(state, Frames(state));
}

// The bare hand-off, alone and paced against a draining render thread as the plugin's
// submit is: the floor the two submit figures stand on.
void SubmitHandoffFloorAlone(benchmark::State& state) {
    HandoffSet floors(kCameras);
    RoleCounts counts;
    TimeSubmits(state, floors, counts, [&] { Counted(counts.render, [&] { floors.DrainAll(); }); });
    if (!floors.AllSent()) return state.SkipWithError("a frame was not taken");
    counts.Report(state, Frames(state));
}

void SubmitHandoffFloorConcurrent(benchmark::State& state) {
    HandoffSet floors(kCameras);
    RoleCounts counts;
    TimeSubmitsBesideRenderThread(state, floors, counts, [&] { floors.DrainAll(); });
    if (!floors.AllSent()) return state.SkipWithError("a frame was not taken");
    counts.Report(state, Frames(state));
}

void SubmitNaiveAlone(benchmark::State& state) { SubmitBaseline<NaiveFramePath, false>(state); }
void SubmitNaiveConcurrent(benchmark::State& state) { SubmitBaseline<NaiveFramePath, true>(state); }
void SubmitLiteralAlone(benchmark::State& state) { SubmitBaseline<LiteralFramePath, false>(state); }
void SubmitLiteralConcurrent(benchmark::State& state) { SubmitBaseline<LiteralFramePath, true>(state); }

}  // namespace bench
