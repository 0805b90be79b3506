// The frame path's benchmarks: the render step against the floor and the naive path, and
// submit alone and against a render thread that drains concurrently.
#include "frame_path_bench.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "capture/capture.h"
#include "floor_frame.h"
#include "frame_sample.h"
#include "handoff_floor.h"
#include "graphics/plom_library.h"
#include "naive_frame_path.h"
#include "protocol_session.h"

namespace bench {
namespace {

using perf::Protocol;
using perf::ProtocolSession;
using perf::SampleFrame;

// One capture per frame of a timed batch, each with its own context and frame.
class CaptureSet {
public:
    explicit CaptureSet(uint32_t cameras) {
        for (int i = 0; i < kFramesPerIteration; ++i) {
            ErrorCode error = Ok;
            Capture* capture = CreateCapture(&error);
            if (capture == nullptr) {
                failure_ = "CreateCapture failed with " + std::to_string(error);
                return;
            }
            captures_.push_back(capture);
            samples_.push_back(std::make_unique<SampleFrame>(cameras, GetResourceContext(capture)));
        }
    }
    ~CaptureSet() {
        for (Capture* capture : captures_) DestroyCapture(capture);
    }
    CaptureSet(const CaptureSet&) = delete;
    CaptureSet& operator=(const CaptureSet&) = delete;

    const std::string& failure() const { return failure_; }

    // Untimed: each sample moves on to its next frame.
    void NextFrames() {
        for (auto& sample : samples_) sample->Advance();
    }
    void SubmitAll() {
        for (std::size_t i = 0; i < captures_.size(); ++i)
            submitFailures_ += SubmitRenderFrame(captures_[i], &samples_[i]->frame()) != Ok;
    }
    void RenderAll() {
        for (Capture* capture : captures_) render_(0, capture);
    }
    // Script thread, while another thread runs the render events.
    void AwaitDrained() const {
        for (Capture* capture : captures_) {
            while (capture->frames.ApproxSize() != 0) {
            }
        }
    }
    // A frame still queued after its render event means the protocol refused it.
    bool Drained() const {
        for (Capture* capture : captures_) {
            if (capture->frames.ApproxSize() != 0) return false;
        }
        return true;
    }
    bool AllSent() const { return Drained() && submitFailures_ == 0; }
    // Submits refused, by a full queue when the render thread falls that far behind.
    uint64_t submitFailures() const { return submitFailures_; }

private:
    MurvenRenderEventFunc render_ = GetRenderEventFunc();
    std::vector<Capture*> captures_;
    std::vector<std::unique_ptr<SampleFrame>> samples_;
    // Written by the script thread only, a line apart from what the render thread reads
    // (the capture list): a shared line here would cost the submits, not the plugin.
    alignas(64) uint64_t submitFailures_ = 0;
    std::string failure_;
};

// One naive path per frame of a timed batch, over the given runtime.
class NaiveSet {
public:
    NaiveSet(uint32_t cameras, bridge_sdk::ZamSDKSetFn set) {
        for (int i = 0; i < kFramesPerIteration; ++i) {
            contexts_.push_back(std::make_unique<vun::plom::ResourceContext>());
            samples_.push_back(std::make_unique<SampleFrame>(cameras, contexts_.back().get()));
            paths_.push_back(std::make_unique<NaiveFramePath>(set, "game"));
        }
    }
    void NextFrames() {
        for (auto& sample : samples_) sample->Advance();
    }
    void SubmitAll() {
        for (std::size_t i = 0; i < paths_.size(); ++i) paths_[i]->Submit(samples_[i]->frame());
    }
    bool RenderAll() {
        bool ok = true;
        for (auto& path : paths_) ok &= path->RenderEvent();
        return ok;
    }
    void DrainAll() {
        for (auto& path : paths_) path->RenderEvent();
    }
    void AwaitDrained() {
        for (auto& path : paths_) {
            while (!path->Empty()) {
            }
        }
    }

private:
    std::vector<std::unique_ptr<vun::plom::ResourceContext>> contexts_;
    std::vector<std::unique_ptr<SampleFrame>> samples_;
    std::vector<std::unique_ptr<NaiveFramePath>> paths_;
};

// One bare hand-off per frame of a timed batch.
class HandoffSet {
public:
    explicit HandoffSet(uint32_t cameras) {
        for (int i = 0; i < kFramesPerIteration; ++i) {
            contexts_.push_back(std::make_unique<vun::plom::ResourceContext>());
            samples_.push_back(std::make_unique<SampleFrame>(cameras, contexts_.back().get()));
            floors_.push_back(std::make_unique<HandoffFloor>(samples_.back()->frame()));
        }
    }
    void NextFrames() {
        for (auto& sample : samples_) sample->Advance();
    }
    void SubmitAll() {
        for (std::size_t i = 0; i < floors_.size(); ++i) full_ += !floors_[i]->Submit(samples_[i]->frame());
    }
    void DrainAll() {
        for (auto& floor : floors_) floor->Drain();
    }
    void AwaitDrained() const {
        for (const auto& floor : floors_) {
            while (!floor->Empty()) {
            }
        }
    }
    // Every frame was taken and read.
    bool AllSent() const {
        uint64_t read = 0;
        for (const auto& floor : floors_) read |= floor->checksum();
        return full_ == 0 && read != 0;
    }

private:
    std::vector<std::unique_ptr<vun::plom::ResourceContext>> contexts_;
    std::vector<std::unique_ptr<SampleFrame>> samples_;
    std::vector<std::unique_ptr<HandoffFloor>> floors_;
    alignas(64) uint64_t full_ = 0;  // script thread only, a line apart from what the render thread reads
};

// A render thread that drains as fast as it can until stopped, counting its allocations
// from the moment it is asked to.
class DrainingThread {
public:
    template <typename Drain>
    explicit DrainingThread(Drain drain)
        : thread_([this, drain]() mutable {
              test_support::AllocationCounts base;
              bool counting = false;
              while (!stop_.load(std::memory_order_relaxed)) {
                  if (!counting && count_.load(std::memory_order_relaxed)) {
                      base = test_support::ThisThreadAllocations();
                      counting = true;
                  }
                  drain();
              }
              if (counting) counts_ = test_support::ThisThreadAllocations() - base;
          }) {}
    ~DrainingThread() { Stop(); }

    void StartCounting() { count_.store(true); }
    // Joins the thread; what it allocated and freed since StartCounting.
    test_support::AllocationCounts Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        return counts_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> count_{false};
    test_support::AllocationCounts counts_;
    std::thread thread_;
};

constexpr int kWarmUpRounds = 256;

// The timed part of every submit benchmark: per batch, the next frames, their submits
// timed and counted as the script role, then `after` untimed.
template <typename Paths, typename After>
void TimeSubmits(benchmark::State& state, Paths& paths, RoleCounts& counts, After after) {
    for (auto _ : state) {
        double seconds = 0;
        paths.NextFrames();
        Counted(counts.script, [&] { seconds = Seconds([&] { paths.SubmitAll(); }); });
        counts.Timed(state, seconds);
        after();
    }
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

uint32_t Cameras(const benchmark::State& state) { return static_cast<uint32_t>(state.range(0)); }

// One render event with its frame, through the plugin and the given protocol.
void RenderStepPlugin(benchmark::State& state, Protocol protocol) {
    ProtocolSession session(protocol);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    CaptureSet captures(Cameras(state));
    if (!captures.failure().empty()) return state.SkipWithError(captures.failure().c_str());
    for (int i = 0; i < kWarmUpRounds; ++i) {
        captures.SubmitAll();
        captures.RenderAll();
    }

    RoleCounts counts;
    for (auto _ : state) {
        captures.NextFrames();
        Counted(counts.script, [&] { captures.SubmitAll(); });
        double seconds = 0;
        Counted(counts.render, [&] { seconds = Seconds([&] { captures.RenderAll(); }); });
        counts.Timed(state, seconds);
    }
    if (!captures.AllSent()) return state.SkipWithError("a frame was not sent");
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

// The same bridge calls straight into the no-op runtime; with `libraryCalls`, also the
// graphics library's and Direct3D's calls for each texture record.
void RenderStepFloor(benchmark::State& state, bool libraryCalls) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    const bridge_sdk::ZamSDKSetFn set = session.runtimeSet();
    std::vector<std::unique_ptr<vun::plom::ResourceContext>> contexts;
    std::vector<std::unique_ptr<SampleFrame>> samples;
    std::vector<FloorFrame> frames;
    for (int i = 0; i < kFramesPerIteration; ++i) {
        contexts.push_back(std::make_unique<vun::plom::ResourceContext>());
        samples.push_back(std::make_unique<SampleFrame>(Cameras(state), contexts.back().get()));
        frames.emplace_back(samples.back()->frame());
    }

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
    state.counters["bridge_calls"] = static_cast<double>(frames.front().callCount());
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

// The work before each texture record, written plainly: the context's lookup, the graphics
// library's cast, a dynamic_pointer_cast to the Direct3D 11 render buffer and the texture
// description. Shown beside the floor for scale; the bridge protocol's own downcast is
// cheaper (it compares the exact type first and takes no second owner).
void RenderStepTextureCasts(benchmark::State& state) {
    std::vector<std::unique_ptr<vun::plom::ResourceContext>> contexts;
    std::vector<std::unique_ptr<SampleFrame>> samples;
    for (int i = 0; i < kFramesPerIteration; ++i) {
        contexts.push_back(std::make_unique<vun::plom::ResourceContext>());
        samples.push_back(std::make_unique<SampleFrame>(Cameras(state), contexts.back().get()));
    }

    int32_t formats = 0;
    RoleCounts counts;
    for (auto _ : state) {
        double seconds = 0;
        Counted(counts.render, [&] {
            seconds = Seconds([&] {
                for (const auto& sample : samples) {
                    const RenderFrame& frame = sample->frame();
                    for (uint32_t b = 0; b < frame.bindingCount; ++b) {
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
    benchmark::DoNotOptimize(formats);
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

// The naive path's render step, into the no-op runtime.
void RenderStepNaive(benchmark::State& state) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    NaiveSet paths(Cameras(state), session.runtimeSet());

    bool ok = true;
    RoleCounts counts;
    for (auto _ : state) {
        paths.NextFrames();
        Counted(counts.script, [&] { paths.SubmitAll(); });
        double seconds = 0;
        Counted(counts.render, [&] { seconds = Seconds([&] { ok &= paths.RenderAll(); }); });
        counts.Timed(state, seconds);
    }
    if (!ok) return state.SkipWithError("a frame was not sent");
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

// Submit with nothing else running: the same thread drains, untimed, between batches.
void SubmitPluginAlone(benchmark::State& state) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    CaptureSet captures(Cameras(state));
    if (!captures.failure().empty()) return state.SkipWithError(captures.failure().c_str());
    for (int i = 0; i < kWarmUpRounds; ++i) {
        captures.SubmitAll();
        captures.RenderAll();
    }

    RoleCounts counts;
    TimeSubmits(state, captures, counts, [&] { Counted(counts.render, [&] { captures.RenderAll(); }); });
    if (!captures.AllSent()) return state.SkipWithError("a frame was not sent");
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

// Submit alone while another thread spins on memory of its own: what a busy neighbour
// costs on this machine, with no data shared.
void SubmitPluginBesideSpinner(benchmark::State& state) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    CaptureSet captures(Cameras(state));
    if (!captures.failure().empty()) return state.SkipWithError(captures.failure().c_str());
    std::atomic<uint64_t> spins{0};
    DrainingThread spinner([&] { spins.fetch_add(1, std::memory_order_relaxed); });
    for (int i = 0; i < kWarmUpRounds; ++i) {
        captures.SubmitAll();
        captures.RenderAll();
    }
    RoleCounts counts;
    TimeSubmits(state, captures, counts, [&] { Counted(counts.render, [&] { captures.RenderAll(); }); });
    spinner.Stop();
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

// Submit while a render thread drains the same captures.
void SubmitPluginConcurrent(benchmark::State& state) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    CaptureSet captures(Cameras(state));
    if (!captures.failure().empty()) return state.SkipWithError(captures.failure().c_str());
    RoleCounts counts;
    TimeSubmitsBesideRenderThread(state, captures, counts, [&] { captures.RenderAll(); });
    if (!captures.AllSent()) return state.SkipWithError("a frame was not sent");
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

// Submit with no pause at all while the render thread drains: the game outruns its render
// thread, most frames are dropped unsent, frames beyond the ring spill to the heap, and a
// full queue refuses frames.
// Shown for what it costs, not held to a target.
void SubmitPluginFlood(benchmark::State& state) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    CaptureSet captures(Cameras(state));
    if (!captures.failure().empty()) return state.SkipWithError(captures.failure().c_str());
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
    state.counters["refused_per_frame"] = static_cast<double>(captures.submitFailures()) /
                                          static_cast<double>(state.iterations() * kFramesPerIteration);
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

// The bare hand-off, alone and paced against a draining render thread as the plugin's
// submit is: the floor the two submit figures stand on.
void SubmitHandoffFloorAlone(benchmark::State& state) {
    HandoffSet floors(Cameras(state));
    RoleCounts counts;
    TimeSubmits(state, floors, counts, [&] { Counted(counts.render, [&] { floors.DrainAll(); }); });
    if (!floors.AllSent()) return state.SkipWithError("a frame was not taken");
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

void SubmitHandoffFloorConcurrent(benchmark::State& state) {
    HandoffSet floors(Cameras(state));
    RoleCounts counts;
    TimeSubmitsBesideRenderThread(state, floors, counts, [&] { floors.DrainAll(); });
    if (!floors.AllSent()) return state.SkipWithError("a frame was not taken");
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

void SubmitNaiveAlone(benchmark::State& state) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    NaiveSet paths(Cameras(state), session.runtimeSet());

    RoleCounts counts;
    TimeSubmits(state, paths, counts, [&] { Counted(counts.render, [&] { paths.DrainAll(); }); });
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

void SubmitNaiveConcurrent(benchmark::State& state) {
    ProtocolSession session(Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    NaiveSet paths(Cameras(state), session.runtimeSet());
    RoleCounts counts;
    TimeSubmitsBesideRenderThread(state, paths, counts, [&] { paths.DrainAll(); });
    counts.Report(state, state.iterations() * kFramesPerIteration);
}

template <typename Function>
void Register(const std::string& name, Function function, std::initializer_list<int64_t> cameraCounts) {
    auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), function);
    for (int64_t cameras : cameraCounts) benchmark->Arg(cameras);
    benchmark->ArgName("cameras")->UseManualTime()->Unit(benchmark::kNanosecond);
}

}  // namespace

void RegisterFramePathBenchmarks() {
    const std::initializer_list<int64_t> renderCameras = {1, 3, 8};
    // The no-op runtime's benchmarks come first: a stand-in runtime loaded later may stay
    // in the process under the same file name after it is unloaded.
    Register(
        kRenderStepPlugin, [](benchmark::State& s) { RenderStepPlugin(s, Protocol::NoopBridge); }, renderCameras);
    Register(
        kRenderStepFloor, [](benchmark::State& s) { RenderStepFloor(s, false); }, renderCameras);
    Register(
        kRenderStepFloorLibrary, [](benchmark::State& s) { RenderStepFloor(s, true); }, renderCameras);
    Register(kRenderStepNaive, RenderStepNaive, renderCameras);
    Register(
        kRenderStepMock, [](benchmark::State& s) { RenderStepPlugin(s, Protocol::Mock); }, renderCameras);
    Register(kRenderStepTextureCasts, RenderStepTextureCasts, renderCameras);
    Register(kSubmitAlone, SubmitPluginAlone, {3});
    Register(kSubmitConcurrent, SubmitPluginConcurrent, {3});
    Register(kSubmitBesideSpinner, SubmitPluginBesideSpinner, {3});
    Register(kSubmitFlood, SubmitPluginFlood, {3});
    Register(kSubmitHandoffFloorAlone, SubmitHandoffFloorAlone, {3});
    Register(kSubmitHandoffFloorConcurrent, SubmitHandoffFloorConcurrent, {3});
    Register(kSubmitNaiveAlone, SubmitNaiveAlone, {3});
    Register(kSubmitNaiveConcurrent, SubmitNaiveConcurrent, {3});
    Register(
        kRenderStepStandIn, [](benchmark::State& s) { RenderStepPlugin(s, Protocol::StandInBridge); }, renderCameras);
}

}  // namespace bench
