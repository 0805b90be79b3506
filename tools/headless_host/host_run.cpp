#include "host_run.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "bridge_sdk/bridge_runtime.h"
#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/bridge_names.h"
#include "cost_stats.h"
#include "error_names.h"
#include "frame_dump.h"
#include "frame_marks.h"
#include "frame_ledger.h"
#include "frame_pairing.h"
#include "game_script.h"
#include "graphics/plom_library.h"
#include "graphics_device.h"
#include "pixel_check.h"
#include "requested_poses.h"
#include "bridge_controls.h"
#include "unity_host.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
namespace schema = bridge_protocol::schema;

constexpr uint32_t kColorIdBase = 1000;  // camera i: colour kColorIdBase + 2i, depth + 1
constexpr int kRenderEventId = 1;
constexpr auto kProgressInterval = std::chrono::milliseconds(500);
constexpr uint64_t kMostFramesAhead = 32;  // free pacing: events owed before the script thread waits
// The suffix of a camera's frame index: camera 0's tells which frame's cameras arrived.
constexpr const char* kFrameIndexSuffix =
    schema::SuffixAt(schema::kFrameCameraFields, offsetof(CameraDesc, frameIndex));
static_assert(kFrameIndexSuffix != nullptr);
constexpr int32_t kNoFrame = INT32_MIN;  // the host numbers frames from 0

// Failures by call and code, in a stable order for the summary.
using FailureTable = std::map<std::pair<std::string, uint32_t>, uint64_t>;

void Fail(FailureTable& failures, const char* call, ErrorCode code) { ++failures[{call, static_cast<uint32_t>(code)}]; }

uint64_t Nanoseconds(Clock::duration d) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// Tells after each render event whether a frame reached the bridge and which one. Before
// the event the published channel name is emptied and camera 0's frame index set to a
// value no frame carries, so what is found afterwards was written by that event. Values
// are overwritten in place rather than erased, so that the bridge's own writes during the
// timed event cost what they cost in a game.
struct Arrival {
    bool published = false;
    std::optional<int32_t> frame;  // camera 0's frame index, when a camera arrived
};

class BridgeObserver {
public:
    // The plugin publishes on the frame channel of its source name.
    explicit BridgeObserver(const BridgeControls& bridge)
        : bridge_(bridge),
          frameChannel_(bridge_protocol::FrameChannel(schema::kSourceName)),
          channel_(frameChannel_.size(), '\0'),
          frameIndexKey_(bridge_protocol::CameraKeyPrefix(schema::kFrameBase, 0) + kFrameIndexSuffix) {}

    void BeforeEvent() const {
        bridge_.Seed(schema::kPublishKey.key, "", 0, schema::kPublishKey.kind);
        bridge_.Seed(frameIndexKey_.c_str(), &kNoFrame, sizeof kNoFrame, bridge_sdk::kind::Int32);
    }
    Arrival AfterEvent() const {
        if (!bridge_.Get(schema::kPublishKey.key, channel_.data(), static_cast<uint32_t>(channel_.size()),
                         schema::kPublishKey.kind) ||
            channel_ != frameChannel_)
            return {};
        int32_t frameIndex = kNoFrame;
        if (!bridge_.Get(frameIndexKey_.c_str(), &frameIndex, sizeof frameIndex, bridge_sdk::kind::Int32) ||
            frameIndex == kNoFrame)
            return {.published = true, .frame = std::nullopt};
        return {.published = true, .frame = frameIndex};
    }

private:
    const BridgeControls& bridge_;
    const std::string frameChannel_;
    mutable std::string channel_;  // what the last event published, at the frame channel's size
    const std::string frameIndexKey_;
};

// Everything that lives from set-up to tear-down of one run.
struct Session {
    const PluginApi& api;
    const RunConfig& config;
    std::unique_ptr<GraphicsDevice> device;
    std::optional<BridgeControls> bridge;
    Capture* capture = nullptr;
    bool protocolCreated = false;
    uint32_t texturedCameras = 0;
    std::vector<TextureBinding> bindings;
    std::vector<CameraTextures> textures;  // by camera index, as bound
};

// A run that must check real textures treats fake ones as a set-up failure.
bool RequiresD3D11() { return GetEnvironment("MURVEN_REQUIRE_D3D11").value_or("") == "1"; }

bool SetUpBridge(Session& s) {
    std::optional<std::string> appFolder = GetEnvironment("ZAM_APP_PATH");
    if (!appFolder) {
        appFolder = s.config.zamAppDefault;
        SetEnvironment("ZAM_APP_PATH", *appFolder);
    }
    std::string error;
    s.bridge = BridgeControls::Open(BridgePathUnder(*appFolder), error);
    if (!s.bridge) {
        std::fprintf(stderr, "murven-host: %s\n  (ZAM_APP_PATH is %s; `murven-host doctor` walks the search)\n",
                     error.c_str(), appFolder->c_str());
        return false;
    }
    s.bridge->Reset();
    // Without a dump nothing needs the call record, and a long run would grow it without end.
    s.bridge->Record(!s.config.dumpPath.empty());
    for (const StoreSeed& seed : SeedsFor(s.config.poses)) s.bridge->Seed(seed);
    if (s.config.refuse) s.bridge->RefuseFrame(static_cast<int32_t>(*s.config.refuse));
    return true;
}

// Registers a colour and a depth render buffer per requested camera in the capture's
// context, before any frame that names them is queued.
void RegisterTextures(Session& s, const RequestedFrame& requested) {
    vun::plom::ResourceContext* context = s.api.GetResourceContext(s.capture);
    if (context == nullptr) return;
    const int32_t count = std::min<int32_t>(requested.cameraCount, static_cast<int32_t>(kMaxRequestedCameras));
    for (int32_t i = 0; i < count; ++i) {
        const RequestedCamera& camera = requested.cameras[i];
        const auto width = static_cast<uint32_t>(std::clamp(camera.width, 1, 16384));
        const auto height = static_cast<uint32_t>(std::clamp(camera.height, 1, 16384));
        const uint32_t colorId = kColorIdBase + 2 * static_cast<uint32_t>(i);
        CameraTextures made;
        for (const bool depth : {false, true}) {
            ID3D11Texture2D* texture = s.device->CreateTexture(width, height, depth);
            if (texture == nullptr) {
                std::fprintf(stderr, "murven-host: cannot create a %ux%u texture for camera %d\n", width, height, i);
                return;
            }
            (depth ? made.depth : made.color) = texture;
            context->resources[colorId + (depth ? 1 : 0)] = std::make_shared<vun::plom::RenderBufferDX11>(
                texture, static_cast<int32_t>(width), static_cast<int32_t>(height), GraphicsFormat{});
        }
        s.bindings.push_back({static_cast<uint32_t>(i), colorId, colorId + 1});
        s.textures.push_back(made);
        ++s.texturedCameras;
    }
}

bool SetUp(Session& s, FailureTable& failures) {
    std::string note;
    s.device = CreateGraphicsDevice(note);
    if (!note.empty()) std::fprintf(stderr, "murven-host: %s\n", note.c_str());
    if (!s.device->Draws() && RequiresD3D11()) {
        std::fprintf(stderr, "murven-host: MURVEN_REQUIRE_D3D11=1 and no Direct3D 11 device to draw with\n");
        return false;
    }
    if (s.config.bridge && !SetUpBridge(s)) return false;

    stand_in::UnityHost& unity = stand_in::ResetUnityHost();
    unity.renderer = kUnityGfxRendererD3D11;
    unity.device = s.device->device();
    s.api.UnityPluginLoad(unity.interfaces());

    const ErrorCode created = s.api.CreateCaptureProtocol(s.config.bridge ? MurvenProtocolBridge : MurvenProtocolMock);
    s.protocolCreated = s.api.IsCaptureProtocolCreated();
    if (created != Ok) {
        std::fprintf(stderr, "murven-host: CreateCaptureProtocol failed: %s%s\n", ErrorName(created).c_str(),
                     s.config.bridge ? " (`murven-host doctor` walks the bridge search)" : "");
        return false;
    }
    ErrorCode error = Ok;
    s.capture = s.api.CreateCapture(&error);
    if (s.capture == nullptr) {
        std::fprintf(stderr, "murven-host: CreateCapture failed: %s\n", ErrorName(error).c_str());
        return false;
    }
    RequestedFrame requested{};
    const ErrorCode asked = s.api.GetRequestedFrame(s.capture, &requested);
    if (asked != Ok) {
        Fail(failures, "GetRequestedFrame", asked);
        std::fprintf(stderr, "murven-host: no requested cameras at set-up (%s): frames go out without textures\n",
                     ErrorName(asked).c_str());
    } else {
        RegisterTextures(s, requested);
    }
    return true;
}

void TearDown(Session& s) {
    if (s.capture != nullptr) s.api.DestroyCapture(s.capture);
    s.capture = nullptr;
    if (s.protocolCreated) {
        if (const ErrorCode destroyed = s.api.DestroyCaptureProtocol(); destroyed != Ok)
            std::fprintf(stderr, "murven-host: DestroyCaptureProtocol failed: %s\n", ErrorName(destroyed).c_str());
    }
    s.protocolCreated = false;
    // The read-back's staging textures go before the device that made them.
    if (s.bridge) s.bridge->ReadPixels(false);
}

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

void PrintProgress(const RunResult& r, uint64_t iteration, double elapsed, bool terminal) {
    std::fprintf(stderr, "%sframe %llu  %.1f s  submitted %llu  sent %llu  dropped %llu  failures %zu%s",
                 terminal ? "\r" : "", static_cast<unsigned long long>(iteration), elapsed,
                 static_cast<unsigned long long>(r.ledger.submitted()),
                 static_cast<unsigned long long>(r.ledger.sent()), static_cast<unsigned long long>(r.ledger.dropped()),
                 r.failures.size(), terminal ? "   " : "\n");
    std::fflush(stderr);
}

// A render event the render thread owes: the frame it was issued for and, with engine
// pacing, when it is due and whether the stall leaves it out.
struct OwedEvent {
    int32_t frame = 0;
    std::optional<Clock::time_point> due;
    bool stalled = false;
};

// Events run at the end, beyond those the frames were owed, to send what the plugin still
// keeps queued; a few suffice, since each sends a frame or empties the queue.
constexpr uint64_t kMaxClosingEvents = 4;

// Runs one session's script thread and render thread. Submissions and render events are
// serialised by `handoff_` only so that the ledger knows exactly which frames each event
// found queued; the plugin itself takes no lock.
class Driver {
public:
    Driver(Session& s, RunResult& r)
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

    void Run() {
        begin_ = Clock::now();
        std::thread renderThread([this] { RenderLoop(); });
        ScriptLoop();
        renderThread.join();
        r_.elapsedSeconds = std::chrono::duration<double>(Clock::now() - begin_).count();
        if (terminal_) std::fputc('\n', stderr);
        if (s_.bridge) r_.published = s_.bridge->PublishedCount();
        if (pixelCheck_) r_.pixels = pixelCheck_->check();
    }

private:
    uint64_t ExpectedFrames() const {
        const RunConfig& c = s_.config;
        if (c.frames > 0) return c.frames;
        if (c.fps > 0) return static_cast<uint64_t>(c.seconds * c.fps) + 16;
        return uint64_t{1} << 16;
    }
    Clock::time_point PeriodsIn(double periods) const {
        return begin_ + std::chrono::duration_cast<Clock::duration>(period_ * periods);
    }
    uint64_t NanosecondsSinceBegin() const { return Nanoseconds(Clock::now() - begin_); }

    // --- script thread ---

    void ScriptLoop() {
        for (uint64_t k = 0;; ++k) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - begin_).count();
            if ((s_.config.frames > 0 && k >= s_.config.frames) ||
                (s_.config.seconds > 0 && elapsed >= s_.config.seconds))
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
    void AwaitFrameStart(uint64_t k) {
        if (s_.config.fps > 0) std::this_thread::sleep_until(PeriodsIn(static_cast<double>(k)));
        std::unique_lock lock(handoff_);
        if (engine_) frameRendered_.wait(lock, [&] { return rendered_ + 1 >= k; });
        else frameRendered_.wait(lock, [&] { return owed_.size() < kMostFramesAhead; });
    }

    void ReportProgress(uint64_t k, double elapsed) {
        const auto now = Clock::now();
        if (now < nextProgress_) return;
        std::lock_guard lock(handoff_);
        PrintProgress(r_, k, elapsed, terminal_);
        nextProgress_ = now + kProgressInterval;
    }

    void PlayFrame(int32_t frameIndex) {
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
    bool DescribeFrame(int32_t frameIndex, RenderFrame& frame) {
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
    bool Submit(int32_t frameIndex, const RenderFrame& frame) {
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

    // --- render thread ---

    void RenderLoop() {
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
        for (; r_.ledger.HasPending() && r_.closingEvents < kMaxClosingEvents; ++r_.closingEvents)
            RunEvent(std::nullopt);
    }

    // Holds `handoff_`. Runs one render event and books what it sent against the event's
    // own frame.
    void RunEvent(std::optional<int32_t> own) {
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
    std::optional<int32_t> Sent(std::optional<int32_t> own, std::optional<int32_t> arrived) {
        if (own) return r_.ledger.EventSent(arrived);
        return r_.ledger.ClosingEventSent(arrived);
    }
    void Unsent(std::optional<int32_t> own) {
        if (own) r_.ledger.EventNotSent();
    }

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

void PrintCosts(const char* what, std::vector<uint64_t>& costs) {
    const Percentiles p = ComputePercentiles(costs);
    std::printf("%s cost: p50 %llu ns, p90 %llu ns, p99 %llu ns, max %llu ns (%llu calls)\n", what,
                static_cast<unsigned long long>(p.p50), static_cast<unsigned long long>(p.p90),
                static_cast<unsigned long long>(p.p99), static_cast<unsigned long long>(p.max),
                static_cast<unsigned long long>(p.count));
}

void PrintPairing(const Session& s, RunResult& r) {
    FramePairing& p = r.pairing;
    const Percentiles latency = ComputePercentiles(p.latencies());
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("pairing: published %llu, dropped %llu, mismatched %llu, latency p50 %llu us, p99 %llu us\n",
                u(p.published()), u(p.unpublished()), u(p.mismatched()), u(latency.p50 / 1000), u(latency.p99 / 1000));
    if (!s.bridge)
        std::printf(
            "  (the mock shows nothing of what it is sent: pairing follows the queue's rule; --bridge observes it)\n");
}

void PrintSummary(const Session& s, RunResult& r) {
    const FrameLedger& l = r.ledger;
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("murven-host: %s protocol, %s, %u textured camera(s)\n", s.config.bridge ? "bridge" : "mock",
                s.device->Description().c_str(), s.texturedCameras);
    if (s.config.pacing == Pacing::Engine)
        std::printf(
            "pacing: engine, render event %g period(s) behind its submit%s\n", s.config.lag,
            s.config.stall > 0 ? (", " + std::to_string(s.config.stall) + " event(s) left out mid-run").c_str() : "");
    else std::printf("pacing: free, one render event per submitted frame\n");
    std::printf("frames: submitted %llu, sent %llu, dropped %llu, queued %llu\n", u(l.submitted()), u(l.sent()),
                u(l.dropped()), u(l.queued()));
    std::printf("render events: %llu (%llu found the queue empty, %llu offered a frame again)", u(l.events()),
                u(l.emptyEvents()), u(l.retries()));
    if (r.stalledEvents > 0) std::printf(", %llu left out by the stall", u(r.stalledEvents));
    if (r.closingEvents > 0) std::printf(", %llu more at the end to empty the queue", u(r.closingEvents));
    std::printf("\n");
    PrintPairing(s, r);
    if (s.bridge) {
        std::printf("bridge: every event checked against what arrived, %llu wrong frame(s)", u(l.wrongFrames()));
        if (!s.config.dumpPath.empty()) std::printf(", %llu published frame(s) recorded", u(r.published));
        std::printf("\n");
    }
    if (!l.refusedAndDropped().empty()) {
        std::printf("refused by the bridge on %u events in a row, then dropped by the plugin: %zu frame(s):",
                    FrameLedger::kRefusalsBeforeDrop, l.refusedAndDropped().size());
        for (const int32_t frame : l.refusedAndDropped()) std::printf(" %d", frame);
        std::printf("\n");
    }
    if (r.pixels) {
        std::printf("%s\n", PixelSummary(*r.pixels).c_str());
        for (const std::string& fault : r.pixels->faults())
            std::fprintf(stderr, "murven-host: wrong pixels: %s\n", fault.c_str());
    } else if (s.bridge) {
        std::printf("pixels: not checked (fake textures hold no pixels)\n");
    }
    if (r.notConnected > 0) std::printf("not connected: %llu frame(s) skipped\n", u(r.notConnected));
    if (r.failures.empty()) {
        std::printf("failures: none\n");
    } else {
        uint64_t total = 0;
        for (const auto& entry : r.failures) total += entry.second;
        std::printf("failures: %llu\n", u(total));
        for (const auto& [key, count] : r.failures)
            std::printf("  %s: %s x%llu\n", key.first.c_str(), ErrorName(static_cast<ErrorCode>(key.second)).c_str(),
                        u(count));
    }
    PrintCosts("render event", r.renderCosts);
    PrintCosts("submit", r.submitCosts);
    if (s.config.fps > 0)
        std::printf("run: %llu frame(s) in %.3f s, target %g fps\n", u(r.iterations), r.elapsedSeconds, s.config.fps);
    else std::printf("run: %llu frame(s) in %.3f s, as fast as possible\n", u(r.iterations), r.elapsedSeconds);
}

}  // namespace

int RunHost(const PluginApi& api, const RunConfig& config) {
    Session session{api, config, nullptr, std::nullopt, nullptr, false, 0, {}, {}};
    RunResult result;
    if (!SetUp(session, result.failures)) {
        TearDown(session);
        return kExitSetup;
    }
    Driver(session, result).Run();
    TearDown(session);

    int exitCode = kExitOk;
    if (!config.dumpPath.empty()) {
        std::string error;
        if (!WriteTextFile(config.dumpPath, PublishedFramesJson(*session.bridge, result.publishedBy), error)) {
            std::fprintf(stderr, "murven-host: %s\n", error.c_str());
            exitCode = kExitFailures;
        }
    }
    PrintSummary(session, result);
    const FrameLedger& l = result.ledger;
    if (!result.failures.empty() || l.queued() > 0 || l.wrongFrames() > 0 ||
        (result.pixels && result.pixels->wrong() > 0) || l.sent() + l.dropped() != l.submitted() ||
        (session.bridge && !config.dumpPath.empty() && result.published != l.sent()))
        exitCode = kExitFailures;
    return exitCode;
}

}  // namespace host
