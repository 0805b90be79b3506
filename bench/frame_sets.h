// The paths a timed batch drives, one per frame of the batch, each with its own context
// and sample frame, and the render thread that drains them beside the script thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "bridge_sdk/bridge_runtime.h"
#include "capture/capture.h"
#include "frame_sample.h"
#include "handoff_floor.h"
#include "murven_capture.h"
#include "thread_cpus.h"

namespace bench {

inline constexpr int kWarmUpRounds = 256;

// Each sample frame with its own context: what every path but the plugin's needs.
class SampleSet {
public:
    explicit SampleSet(uint32_t cameras) {
        for (int i = 0; i < kFramesPerIteration; ++i) {
            contexts_.push_back(std::make_unique<vun::plom::ResourceContext>());
            samples_.push_back(std::make_unique<perf::SampleFrame>(cameras, contexts_.back().get()));
        }
    }
    // Untimed: each sample moves on to its next frame.
    void NextFrames() {
        for (auto& sample : samples_) sample->Advance();
    }
    const RenderFrame& frame(std::size_t i) const { return samples_[i]->frame(); }
    std::size_t size() const { return samples_.size(); }

private:
    std::vector<std::unique_ptr<vun::plom::ResourceContext>> contexts_;
    std::vector<std::unique_ptr<perf::SampleFrame>> samples_;
};

// One capture per frame of a timed batch, each frame in its capture's own context.
class CaptureSet {
public:
    explicit CaptureSet(uint32_t cameras);
    ~CaptureSet();
    CaptureSet(const CaptureSet&) = delete;
    CaptureSet& operator=(const CaptureSet&) = delete;

    const std::string& failure() const { return failure_; }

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
            while (capture::CaptureRegistry::Find(capture)->frames.ApproxSize() != 0) {}
        }
    }
    // A frame still queued after its render event means the protocol refused it.
    bool Drained() const;
    bool AllSent() const { return Drained() && submitFailures_ == 0; }
    // Submits refused, by a full queue when the render thread falls that far behind.
    uint64_t submitFailures() const { return submitFailures_; }

private:
    MurvenRenderEventFunc render_ = GetRenderEventFunc();
    std::vector<Capture*> captures_;
    std::vector<std::unique_ptr<perf::SampleFrame>> samples_;
    // Written by the script thread only, a line apart from what the render thread reads
    // (the capture list): a shared line here would cost the submits, not the plugin.
    alignas(64) uint64_t submitFailures_ = 0;
    std::string failure_;
};

// One baseline path (naive or literal) per frame of a timed batch, over the given runtime.
template <typename Path>
class BaselineSet {
public:
    BaselineSet(uint32_t cameras, bridge_sdk::ZamSDKSetFn set) : samples_(cameras) {
        for (std::size_t i = 0; i < samples_.size(); ++i) paths_.push_back(std::make_unique<Path>(set, "game"));
    }
    void NextFrames() { samples_.NextFrames(); }
    void SubmitAll() {
        for (std::size_t i = 0; i < paths_.size(); ++i) paths_[i]->Submit(samples_.frame(i));
    }
    bool RenderAll() {
        bool ok = true;
        for (auto& path : paths_) ok &= path->RenderEvent();
        return ok;
    }
    void DrainAll() {
        for (auto& path : paths_) path->RenderEvent();
    }
    // Untimed, on one thread: whatever a path builds on its first frames (the literal
    // path's keys, the queue's blocks) is built before the figures start.
    void WarmUp() {
        for (int i = 0; i < kWarmUpRounds; ++i) {
            SubmitAll();
            DrainAll();
        }
    }
    void AwaitDrained() const {
        for (const auto& path : paths_) {
            while (!path->Empty()) {}
        }
    }
    bool AllSent() const {
        for (const auto& path : paths_) {
            if (!path->Empty()) return false;
        }
        return true;
    }

private:
    SampleSet samples_;
    std::vector<std::unique_ptr<Path>> paths_;
};

// One bare hand-off per frame of a timed batch.
class HandoffSet {
public:
    explicit HandoffSet(uint32_t cameras) : samples_(cameras) {
        for (std::size_t i = 0; i < samples_.size(); ++i)
            floors_.push_back(std::make_unique<HandoffFloor>(samples_.frame(i)));
    }
    void NextFrames() { samples_.NextFrames(); }
    void SubmitAll() {
        for (std::size_t i = 0; i < floors_.size(); ++i) full_ += !floors_[i]->Submit(samples_.frame(i));
    }
    void DrainAll() {
        for (auto& floor : floors_) floor->Drain();
    }
    void AwaitDrained() const {
        for (const auto& floor : floors_) {
            while (!floor->Empty()) {}
        }
    }
    // Every frame was taken and read.
    bool AllSent() const {
        uint64_t read = 0;
        for (const auto& floor : floors_) read |= floor->checksum();
        return full_ == 0 && read != 0;
    }

private:
    SampleSet samples_;
    std::vector<std::unique_ptr<HandoffFloor>> floors_;
    alignas(64) uint64_t full_ = 0;  // script thread only, a line apart from what the render thread reads
};

// A render thread that drains as fast as it can until stopped, counting its allocations
// from the moment it is asked to, and noting the CPUs it ran on.
class DrainingThread {
public:
    template <typename Drain>
    explicit DrainingThread(Drain drain)
        : thread_([this, drain]() mutable {
              test_support::AllocationCounts base;
              bool counting = false;
              CpuSampler cpus;
              while (!stop_.load(std::memory_order_relaxed)) {
                  if (!counting && count_.load(std::memory_order_relaxed)) {
                      base = test_support::ThisThreadAllocations();
                      counting = true;
                  }
                  drain();
                  if (counting) cpus.SampleEvery(4096);
              }
              if (counting) {
                  counts_ = test_support::ThisThreadAllocations() - base;
                  RecordThreadCpus(ThreadRole::Render, cpus.seen());
              }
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

}  // namespace bench
