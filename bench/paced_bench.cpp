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

// One thread's side of a paced run: each step at its time, timed, then the sweep.
class PacedThread {
public:
    PacedThread(Clock::time_point start, Clock::duration period, Clock::duration offset)
        : start_(start), period_(period), offset_(offset) {}

    // Sleeps until step k's time and runs it; its time, and whether it started more than
    // half a period late, count from the first timed frame on.
    template <typename Step>
    void Run(int k, Step step) {
        const Clock::time_point due = start_ + k * period_ + offset_;
        std::this_thread::sleep_until(due);
        const Clock::time_point t0 = Clock::now();
        const bool timed = step();
        const Clock::time_point t1 = Clock::now();
        if (k >= kWarmFrames) {
            if (timed) ns_.push_back(Nanoseconds(t1 - t0));
            late_ += t0 - due > period_ / 2;
        }
        cpus_.Sample();
        sweep_.Run();
    }
    const std::vector<double>& ns() const { return ns_; }
    int late() const { return late_; }
    const CpuSet& cpus() const { return cpus_.seen(); }

private:
    Clock::time_point start_;
    Clock::duration period_;
    Clock::duration offset_;
    CacheSweep sweep_;
    CpuSampler cpus_;
    std::vector<double> ns_;
    int late_ = 0;
};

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

    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(20);
    PacedThread script(start, period, {});
    PacedThread render(start, period, period / 2);
    int failedSubmits = 0;
    int emptyEvents = 0;  // after the warm-up
    uint64_t callsAfterWarmUp = 0;
    for (auto _ : state) {
        std::thread renderThread([&] {
            for (int k = 0; k < frames; ++k) {
                // Only events that sent a frame are timed.
                render.Run(k, [&] {
                    const uint64_t before = calls.Now();
                    renderEvent(0, capture);
                    const bool sent = calls.Now() != before;
                    if (k >= kWarmFrames) emptyEvents += !sent;
                    return sent;
                });
                if (k == kWarmFrames - 1) callsAfterWarmUp = calls.Now();
            }
            RecordThreadCpus(ThreadRole::Render, render.cpus());
        });
        for (int k = 0; k < frames; ++k) {
            sample.Advance();
            script.Run(k, [&] {
                failedSubmits += SubmitRenderFrame(capture, &sample.frame()) != Ok;
                return true;
            });
        }
        RecordThreadCpus(ThreadRole::Script, script.cpus());
        renderThread.join();
    }
    // The paced events' writes; then, untimed, the frame a late submit may have left kept
    // behind the last one sent, after which nothing may be queued.
    const uint64_t timedCalls = calls.Now() - callsAfterWarmUp;
    for (int flush = 0; flush < 2; ++flush) renderEvent(0, capture);
    const bool drained = capture::CaptureRegistry::Find(capture)->frames.ApproxSize() == 0;
    DestroyCapture(capture);

    const uint64_t perFrame = BridgeWritesPerFrame(kCameras, kCameras);
    if (*calls.failure() != '\0') return state.SkipWithError(calls.failure());
    if (failedSubmits != 0) return state.SkipWithError("a submit failed");
    if (!drained) return state.SkipWithError("frames were left queued after the render events");
    if (timedCalls % perFrame != 0) return state.SkipWithError("a sent frame did not make all its bridge writes");

    state.counters["frames"] = frames - kWarmFrames;
    state.counters["sent"] = static_cast<double>(timedCalls / perFrame);
    state.counters["empty_events"] = emptyEvents;
    state.counters["late_submits"] = script.late();
    state.counters["late_events"] = render.late();
    state.counters["render_p50_ns"] = Percentile(render.ns(), 50);
    state.counters["render_p99_ns"] = Percentile(render.ns(), 99);
    state.counters["submit_p50_ns"] = Percentile(script.ns(), 50);
    state.counters["submit_p99_ns"] = Percentile(script.ns(), 99);
}

}  // namespace bench
