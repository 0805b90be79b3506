// The frame path at a game's pace: a script thread submits one frame per period and a
// render thread runs the render event half a period later, as an engine whose render
// thread trails its main thread. Between frames each thread sweeps a buffer as large as
// the machine's last-level cache, as a game's own work would, so every step starts with
// cold caches: what a frame costs the game, against the hot loops of the other runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bridge_call_count.h"
#include "capture/capture.h"
#include "frame_path_runs.h"
#include "frame_sample.h"
#include "percentile.h"
#include "thread_cpus.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kCameras = 3;  // and one binding per camera
// Seconds of timed frames per rate; "MURVEN_BENCH_PACED_SECONDS" shortens them for a run
// that only has to show the benchmark works.
double PacedSeconds() {
    const char* text = std::getenv("MURVEN_BENCH_PACED_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 8.0;
}
// Frames before these are not timed: the first frames grow the queue's storage.
constexpr int kWarmFrames = 30;
constexpr std::size_t kSweepBytes = std::size_t{32} << 20;

// Reads one word of every cache line of a buffer of its own.
class CacheSweep {
public:
    CacheSweep() : words_(kSweepBytes / sizeof(uint64_t), 1) {}
    void Run() {
        uint64_t sum = 0;
        for (std::size_t i = 0; i < words_.size(); i += 64 / sizeof(uint64_t)) sum += words_[i];
        benchmark::DoNotOptimize(sum);
    }

private:
    std::vector<uint64_t> words_;
};

double Nanoseconds(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

}  // namespace

void PacedRun(benchmark::State& state) {
    const auto hz = static_cast<int>(state.range(0));
    const int frames = kWarmFrames + std::max(1, static_cast<int>(PacedSeconds() * hz));
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));

    perf::ProtocolSession session(perf::Protocol::NoopBridge);
    if (!session.failure().empty()) return state.SkipWithError(session.failure().c_str());
    ErrorCode error = Ok;
    Capture* capture = CreateCapture(&error);
    if (capture == nullptr) return state.SkipWithError("CreateCapture failed");
    perf::SampleFrame sample(kCameras, GetResourceContext(capture));
    const MurvenRenderEventFunc renderEvent = GetRenderEventFunc();
    BridgeCallCount calls;

    std::vector<double> submitNs;
    std::vector<double> renderNs;  // events that sent a frame
    submitNs.reserve(static_cast<std::size_t>(frames));
    renderNs.reserve(static_cast<std::size_t>(frames));
    int emptyEvents = 0;
    int failedSubmits = 0;
    uint64_t callsAfterWarmUp = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now() + std::chrono::milliseconds(20);
        std::thread renderThread([&] {
            CacheSweep sweep;
            CpuSampler cpus;
            for (int k = 0; k < frames; ++k) {
                std::this_thread::sleep_until(start + k * period + period / 2);
                const uint64_t before = calls.Now();
                const Clock::time_point t0 = Clock::now();
                renderEvent(0, capture);
                const Clock::time_point t1 = Clock::now();
                const bool sent = calls.Now() != before;
                if (k == kWarmFrames - 1) callsAfterWarmUp = calls.Now();
                if (k >= kWarmFrames) {
                    if (sent) renderNs.push_back(Nanoseconds(t1 - t0));
                    emptyEvents += !sent;
                }
                cpus.Sample();
                sweep.Run();
            }
            RecordThreadCpus(ThreadRole::Render, cpus.seen());
        });
        CacheSweep sweep;
        CpuSampler cpus;
        for (int k = 0; k < frames; ++k) {
            std::this_thread::sleep_until(start + k * period);
            sample.Advance();
            const Clock::time_point t0 = Clock::now();
            failedSubmits += SubmitRenderFrame(capture, &sample.frame()) != Ok;
            const Clock::time_point t1 = Clock::now();
            if (k >= kWarmFrames) submitNs.push_back(Nanoseconds(t1 - t0));
            cpus.Sample();
            sweep.Run();
        }
        RecordThreadCpus(ThreadRole::Script, cpus.seen());
        renderThread.join();
    }
    // The paced events' writes; then, untimed, the frame a late submit may have left kept
    // behind the last one sent, after which nothing may be queued.
    const uint64_t timedCalls = calls.Now() - callsAfterWarmUp;
    for (int flush = 0; flush < 2; ++flush) renderEvent(0, capture);
    const bool drained = capture->frames.ApproxSize() == 0;
    DestroyCapture(capture);

    const uint64_t perFrame = BridgeWritesPerFrame(kCameras, kCameras);
    if (*calls.failure() != '\0') return state.SkipWithError(calls.failure());
    if (failedSubmits != 0) return state.SkipWithError("a submit failed");
    if (!drained) return state.SkipWithError("frames were left queued after the render events");
    if (timedCalls % perFrame != 0) return state.SkipWithError("a sent frame did not make all its bridge writes");

    state.counters["frames"] = frames - kWarmFrames;
    state.counters["sent"] = static_cast<double>(timedCalls / perFrame);
    state.counters["empty_events"] = emptyEvents;
    state.counters["render_p50_ns"] = Percentile(renderNs, 50);
    state.counters["render_p99_ns"] = Percentile(renderNs, 99);
    state.counters["submit_p50_ns"] = Percentile(submitNs, 50);
    state.counters["submit_p99_ns"] = Percentile(submitNs, 99);
}

}  // namespace bench
