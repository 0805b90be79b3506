#include "host_driver.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "frame_marks.h"
#include "host_summary.h"

namespace host {
namespace {

constexpr int kRenderEventId = 1;
constexpr uint64_t kMostFramesAhead = 32;  // free pacing: events owed before the script thread waits

// Events run at the end, beyond those the frames were owed, to send what the plugin still
// keeps queued; a few suffice, since each sends a frame or empties the queue.
constexpr uint64_t kMaxClosingEvents = 4;

uint64_t Nanoseconds(Clock::duration d) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

}  // namespace

Driver::Driver(Session& s, RunResult& r)
    : s_(s),
      r_(r),
      renderEvent_(s.api.GetRenderEventFunc()),
      game_(s.config.fps),
      engine_(s.config.pacing == Pacing::Engine && s.config.fps > 0),
      period_(s.config.fps > 0 ? std::chrono::duration<double>(1.0 / s.config.fps)
                               : std::chrono::duration<double>::zero()) {
    if (s.bridge) observer_.emplace(*s.bridge);
    if (s.bridge && s.device->Draws()) pixelCheck_.emplace(*s.bridge, s.texturedCameras);
    const uint64_t expected = ExpectedFrames();
    r.renderCosts.reserve(expected);
    r.submitCosts.reserve(expected);
    stallFrom_ = expected / 2;
}

void Driver::Run() {
    begin_ = Clock::now();
    std::thread renderThread([this] { RenderLoop(); });
    ScriptLoop();
    renderThread.join();
    r_.elapsedSeconds = std::chrono::duration<double>(Clock::now() - begin_).count();
    if (terminal_) std::fputc('\n', stderr);
    if (s_.bridge) r_.published = s_.bridge->PublishedCount();
    if (pixelCheck_) r_.pixels = pixelCheck_->check();
}

uint64_t Driver::ExpectedFrames() const {
    const RunConfig& c = s_.config;
    if (c.frames > 0) return c.frames;
    if (c.fps > 0) return static_cast<uint64_t>(c.seconds * c.fps) + 16;
    return uint64_t{1} << 16;
}

Clock::time_point Driver::PeriodsIn(double periods) const {
    return begin_ + std::chrono::duration_cast<Clock::duration>(period_ * periods);
}

uint64_t Driver::NanosecondsSinceBegin() const { return Nanoseconds(Clock::now() - begin_); }

void Driver::ScriptLoop() {
    for (uint64_t k = 0;; ++k) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin_).count();
        if ((s_.config.frames > 0 && k >= s_.config.frames) || (s_.config.seconds > 0 && elapsed >= s_.config.seconds))
            break;
        AwaitFrameStart(k);
        ReportProgress(k, elapsed);
        r_.iterations = k + 1;
        PlayFrame(static_cast<int32_t>(k));
    }
    {
        std::lock_guard lock(handoff_);
        scriptDone_ = true;
    }
    eventOwed_.notify_one();
}

// Frame k starts k periods after the run began, and waits for the render thread as an
// engine's main thread does: with engine pacing until it has finished frame k - 2, so
// that the script thread is at most one frame ahead; with free pacing while it owes
// kMostFramesAhead events, since the script thread would otherwise fill the plugin's
// bounded queue.
void Driver::AwaitFrameStart(uint64_t k) {
    if (s_.config.fps > 0) std::this_thread::sleep_until(PeriodsIn(static_cast<double>(k)));
    std::unique_lock lock(handoff_);
    if (engine_) frameRendered_.wait(lock, [&] { return rendered_ + 1 >= k; });
    else frameRendered_.wait(lock, [&] { return owed_.size() < kMostFramesAhead; });
}

void Driver::ReportProgress(uint64_t k, double elapsed) {
    const auto now = Clock::now();
    if (now < nextProgress_) return;
    std::lock_guard lock(handoff_);
    PrintProgress(r_, k, elapsed, terminal_);
    nextProgress_ = now + kProgressInterval;
}

void Driver::PlayFrame(int32_t frameIndex) {
    RenderFrame frame{};
    const bool described = DescribeFrame(frameIndex, frame);
    {
        std::lock_guard lock(handoff_);
        const bool submitted = described && Submit(frameIndex, frame);
        // The engine renders every frame, whether or not the script submitted one.
        if (engine_) {
            const uint64_t k = static_cast<uint64_t>(frameIndex);
            owed_.push_back({frameIndex, PeriodsIn(static_cast<double>(k) + s_.config.lag),
                             k >= stallFrom_ && k - stallFrom_ < s_.config.stall});
        } else if (submitted) {
            owed_.push_back({frameIndex, std::nullopt, false});
        }
    }
    eventOwed_.notify_one();
}

// What the game does before it submits: asks whether the application is there and what
// it wants, identifies itself once, plays its audio. False when there is nothing to send.
bool Driver::DescribeFrame(int32_t frameIndex, RenderFrame& frame) {
    ErrorCode error = Ok;
    if (!s_.api.IsConnected(&error)) {
        if (error != Ok) Fail(r_.failures, "IsConnected", error);
        else ++r_.notConnected;
        return false;  // a game sends nothing while the application is away
    }
    RequestedFrame requested{};
    if (const ErrorCode asked = s_.api.GetRequestedFrame(s_.capture, &requested); asked != Ok) {
        Fail(r_.failures, "GetRequestedFrame", asked);  // keep rendering the cameras last asked for
    } else {
        game_.Aim(requested.cameras, requested.cameraCount);
        sessionId_ = requested.sessionId;
    }
    const std::vector<CameraDesc>& cameras = game_.CamerasFor(frameIndex);
    if (!identified_) {
        identified_ = true;
        if (const ErrorCode said = s_.api.SetApplicationOutput(&GameScript::Identification()); said != Ok)
            Fail(r_.failures, "SetApplicationOutput", said);
    }
    const std::vector<float>& audio = game_.NextAudioBlock();
    if (const ErrorCode played = s_.api.SetAudio(audio.data(), static_cast<uint32_t>(audio.size())); played != Ok)
        Fail(r_.failures, "SetAudio", played);

    frame.sessionId = sessionId_;
    frame.cameras = cameras.data();
    frame.cameraCount = static_cast<int32_t>(cameras.size());
    frame.metadata = game_.MetadataFor(frameIndex);
    frame.context = s_.api.GetResourceContext(s_.capture);
    frame.bindings = s_.bindings.data();
    frame.bindingCount = static_cast<uint32_t>(std::min<std::size_t>(cameras.size(), s_.texturedCameras));
    return true;
}

// Holds `handoff_`.
bool Driver::Submit(int32_t frameIndex, const RenderFrame& frame) {
    const uint64_t at = NanosecondsSinceBegin();
    const auto start = Clock::now();
    const ErrorCode submitted = s_.api.SubmitRenderFrame(s_.capture, &frame);
    r_.submitCosts.push_back(Nanoseconds(Clock::now() - start));
    if (submitted != Ok) {
        Fail(r_.failures, "SubmitRenderFrame", submitted);
        return false;
    }
    r_.ledger.Submitted(frameIndex);
    r_.pairing.Submitted(frameIndex, at);
    return true;
}

void Driver::RenderLoop() {
    std::unique_lock lock(handoff_);
    while (true) {
        eventOwed_.wait(lock, [&] { return !owed_.empty() || scriptDone_; });
        if (owed_.empty()) break;
        const OwedEvent event = owed_.front();
        owed_.pop_front();
        if (event.due) {
            lock.unlock();
            std::this_thread::sleep_until(*event.due);
            lock.lock();
        }
        // The engine renders every frame, also one whose render event the stall leaves out.
        if (pixelCheck_) DrawFrameMarks(*s_.device, s_.textures, event.frame);
        if (event.stalled) ++r_.stalledEvents;
        else RunEvent(event.frame);
        ++rendered_;
        frameRendered_.notify_one();
    }
    for (; r_.ledger.HasPending() && r_.closingEvents < kMaxClosingEvents; ++r_.closingEvents) RunEvent(std::nullopt);
}

// Holds `handoff_`. Runs one render event and books what it sent against the event's
// own frame.
void Driver::RunEvent(std::optional<int32_t> own) {
    if (observer_) observer_->BeforeEvent();
    const auto start = Clock::now();
    renderEvent_(kRenderEventId, s_.capture);
    const auto end = Clock::now();
    if (own) r_.renderCosts.push_back(Nanoseconds(end - start));
    const uint64_t at = Nanoseconds(end - begin_);
    if (pixelCheck_) pixelCheck_->AfterEvent();

    if (observer_) {
        const Arrival arrived = observer_->AfterEvent();
        if (!arrived.published) return Unsent(own);
        const std::optional<int32_t> booked = Sent(own, arrived.frame);
        r_.publishedBy.push_back(own);
        // Without a camera the frame cannot be seen; the one the queue's rule sends stands for it.
        if (const std::optional<int32_t> frame = arrived.frame ? arrived.frame : booked)
            r_.pairing.Published(own, *frame, at);
    } else if (r_.ledger.HasPending()) {
        // The mock accepts every frame it is handed, and shows none of them: the frame
        // the queue's rule sends stands for what arrived.
        if (const std::optional<int32_t> frame = Sent(own, std::nullopt)) r_.pairing.Published(own, *frame, at);
    } else {
        Unsent(own);
    }
}

std::optional<int32_t> Driver::Sent(std::optional<int32_t> own, std::optional<int32_t> arrived) {
    if (own) return r_.ledger.EventSent(arrived);
    return r_.ledger.ClosingEventSent(arrived);
}

void Driver::Unsent(std::optional<int32_t> own) {
    if (own) r_.ledger.EventNotSent();
}

}  // namespace host
