// The pacing driver: plays a session's frames as a game's script thread and an engine's
// render thread would, with engine or free pacing, and books into a RunResult what each
// submit and render event did and cost, so that the summary judges the run from one record
// kept on the threads that saw it happen.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "frame_ledger.h"
#include "frame_pairing.h"
#include "game_script.h"
#include "host_os.h"
#include "host_session.h"
#include "murven_capture.h"
#include "pixel_check.h"

namespace host {

using Clock = std::chrono::steady_clock;

inline constexpr auto kProgressInterval = std::chrono::milliseconds(500);

struct RunResult {
    FrameLedger ledger;
    FramePairing pairing;
    FailureTable failures;
    std::vector<uint64_t> renderCosts;
    std::vector<uint64_t> submitCosts;
    // For each frame the bridge published, in order, the frame of the event that did it.
    std::vector<std::optional<int32_t>> publishedBy;
    uint64_t notConnected = 0;
    uint64_t iterations = 0;
    uint64_t stalledEvents = 0;
    uint64_t closingEvents = 0;
    double elapsedSeconds = 0;
    uint64_t published = 0;
    std::optional<PixelCheck> pixels;  // with the bridge and a device that draws
};

// A render event the render thread owes: the frame it was issued for and, with engine
// pacing, when it is due and whether the stall leaves it out.
struct OwedEvent {
    int32_t frame = 0;
    std::optional<Clock::time_point> due;
    bool stalled = false;
};

// Runs one session's script thread and render thread. Submissions and render events are
// serialised by `handoff_` only so that the ledger knows exactly which frames each event
// found queued; the plugin itself takes no lock.
class Driver {
public:
    Driver(Session& s, RunResult& r);

    void Run();

private:
    uint64_t ExpectedFrames() const;
    Clock::time_point PeriodsIn(double periods) const;
    uint64_t NanosecondsSinceBegin() const;

    // --- script thread ---

    void ScriptLoop();
    void AwaitFrameStart(uint64_t k);
    void ReportProgress(uint64_t k, double elapsed);
    void PlayFrame(int32_t frameIndex);
    bool DescribeFrame(int32_t frameIndex, RenderFrame& frame);
    bool Submit(int32_t frameIndex, const RenderFrame& frame);

    // --- render thread ---

    void RenderLoop();
    void RunEvent(std::optional<int32_t> own);
    std::optional<int32_t> Sent(std::optional<int32_t> own, std::optional<int32_t> arrived);
    void Unsent(std::optional<int32_t> own);

    Session& s_;
    RunResult& r_;
    const MurvenRenderEventFunc renderEvent_;
    std::optional<BridgeObserver> observer_;
    std::optional<PublishedPixelCheck> pixelCheck_;
    GameScript game_;
    const bool engine_;
    const std::chrono::duration<double> period_;
    const bool terminal_ = StderrIsTerminal();
    uint64_t stallFrom_ = 0;
    Clock::time_point begin_;
    Clock::time_point nextProgress_ = Clock::now() + kProgressInterval;
    bool identified_ = false;
    int32_t sessionId_ = 0;

    std::mutex handoff_;
    std::condition_variable eventOwed_;
    std::condition_variable frameRendered_;
    std::deque<OwedEvent> owed_;
    uint64_t rendered_ = 0;  // render frames done, stalled ones included
    bool scriptDone_ = false;
};

}  // namespace host
