#include "host_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "bridge_sdk/bridge_runtime.h"
#include "cost_stats.h"
#include "error_names.h"
#include "frame_dump.h"
#include "frame_ledger.h"
#include "game_script.h"
#include "graphics/plom_library.h"
#include "graphics_device.h"
#include "requested_poses.h"
#include "stand_in_bridge.h"
#include "unity_host.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// The frame channel the plugin publishes on, for its source name "game".
constexpr char kFrameChannel[] = "ZAM.MURVEN.GAME";
constexpr uint32_t kColorIdBase = 1000;  // camera i: colour kColorIdBase + 2i, depth + 1
constexpr int kRenderEventId = 1;
constexpr auto kProgressInterval = std::chrono::milliseconds(500);
// An engine's main thread waits for its render thread when it runs this many frames
// ahead; unthrottled, the script thread could otherwise fill the plugin's bounded queue.
constexpr uint64_t kMostFramesAhead = 32;
constexpr char kFrameIndexKey[] = "frame.cameras.camera0.frameindex";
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
class BridgeObserver {
public:
    explicit BridgeObserver(const StandInBridge& bridge) : bridge_(bridge) {}

    void BeforeEvent() const {
        bridge_.Seed("publish", "", 0, bridge_sdk::kind::Text);
        bridge_.Seed(kFrameIndexKey, &kNoFrame, sizeof kNoFrame, bridge_sdk::kind::Int32);
    }
    // nullopt: nothing was published. Otherwise the frame index that arrived, if any camera did.
    std::optional<std::optional<int32_t>> AfterEvent() const {
        char channel[sizeof kFrameChannel - 1];
        if (!bridge_.Get("publish", channel, sizeof channel, bridge_sdk::kind::Text) ||
            std::memcmp(channel, kFrameChannel, sizeof channel) != 0)
            return std::nullopt;
        int32_t frameIndex = kNoFrame;
        if (!bridge_.Get(kFrameIndexKey, &frameIndex, sizeof frameIndex, bridge_sdk::kind::Int32) ||
            frameIndex == kNoFrame)
            return std::optional<int32_t>{};
        return std::optional<int32_t>{frameIndex};
    }

private:
    const StandInBridge& bridge_;
};

// Everything that lives from set-up to tear-down of one run.
struct Session {
    const PluginApi& api;
    const RunConfig& config;
    std::unique_ptr<GraphicsDevice> device;
    std::optional<StandInBridge> bridge;
    Capture* capture = nullptr;
    bool protocolCreated = false;
    uint32_t texturedCameras = 0;
    std::vector<TextureBinding> bindings;
};

bool SetUpBridge(Session& s) {
    std::optional<std::string> appFolder = GetEnvironment("ZAM_APP_PATH");
    if (!appFolder) {
        appFolder = s.config.zamAppDefault;
        SetEnvironment("ZAM_APP_PATH", *appFolder);
    }
    std::string error;
    s.bridge = StandInBridge::Open(BridgePathUnder(*appFolder), error);
    if (!s.bridge) {
        std::fprintf(stderr, "murven-host: %s\n  (ZAM_APP_PATH is %s; `murven-host doctor` walks the search)\n",
                     error.c_str(), appFolder->c_str());
        return false;
    }
    s.bridge->Reset();
    // Without a dump nothing needs the call record, and a long run would grow it without end.
    s.bridge->Record(!s.config.dumpPath.empty());
    for (const StoreSeed& seed : SeedsFor(s.config.poses)) s.bridge->Seed(seed);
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
        for (const bool depth : {false, true}) {
            ID3D11Texture2D* texture = s.device->CreateTexture(width, height, depth);
            if (texture == nullptr) {
                std::fprintf(stderr, "murven-host: cannot create a %ux%u texture for camera %d\n", width, height, i);
                return;
            }
            context->resources[colorId + (depth ? 1 : 0)] = std::make_shared<vun::plom::RenderBufferDX11>(
                texture, static_cast<int32_t>(width), static_cast<int32_t>(height), GraphicsFormat{});
        }
        s.bindings.push_back({static_cast<uint32_t>(i), colorId, colorId + 1});
        ++s.texturedCameras;
    }
}

bool SetUp(Session& s, FailureTable& failures) {
    std::string note;
    s.device = CreateGraphicsDevice(note);
    if (!note.empty()) std::fprintf(stderr, "murven-host: %s\n", note.c_str());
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
}

struct RunResult {
    FrameLedger ledger;
    FailureTable failures;
    std::vector<uint64_t> renderCosts;
    std::vector<uint64_t> submitCosts;
    uint64_t notConnected = 0;
    uint64_t iterations = 0;
    double elapsedSeconds = 0;
    uint64_t published = 0;
};

void PrintProgress(const RunResult& r, uint64_t iteration, double elapsed, bool terminal) {
    std::fprintf(stderr, "%sframe %llu  %.1f s  submitted %llu  sent %llu  dropped %llu  failures %zu%s",
                 terminal ? "\r" : "", static_cast<unsigned long long>(iteration), elapsed,
                 static_cast<unsigned long long>(r.ledger.submitted()), static_cast<unsigned long long>(r.ledger.sent()),
                 static_cast<unsigned long long>(r.ledger.dropped()), r.failures.size(), terminal ? "   " : "\n");
    std::fflush(stderr);
}

void Drive(Session& s, RunResult& r) {
    const RunConfig& config = s.config;
    const MurvenRenderEventFunc renderEvent = s.api.GetRenderEventFunc();
    std::optional<BridgeObserver> observer;
    if (s.bridge) observer.emplace(*s.bridge);

    // Submissions and render events are serialised by `handoff` only so that the ledger
    // knows exactly which frames each event found queued; the plugin itself takes no lock.
    std::mutex handoff;
    std::condition_variable wake;
    std::condition_variable caughtUp;
    uint64_t eventsOwed = 0;
    bool scriptDone = false;

    const uint64_t expected = config.frames > 0  ? config.frames
                              : config.fps > 0 ? static_cast<uint64_t>(config.seconds * config.fps) + 16
                                               : uint64_t{1} << 16;
    r.renderCosts.reserve(expected);
    r.submitCosts.reserve(expected);

    std::thread renderThread([&] {
        std::unique_lock lock(handoff);
        while (true) {
            wake.wait(lock, [&] { return eventsOwed > 0 || scriptDone; });
            if (eventsOwed == 0) return;
            if (eventsOwed-- == kMostFramesAhead) caughtUp.notify_one();
            if (observer) observer->BeforeEvent();
            const auto start = Clock::now();
            renderEvent(kRenderEventId, s.capture);
            r.renderCosts.push_back(Nanoseconds(Clock::now() - start));
            if (observer) {
                if (auto arrived = observer->AfterEvent()) r.ledger.EventSent(*arrived);
                else r.ledger.EventNotSent();
            } else if (r.ledger.HasPending()) {
                r.ledger.EventSent(std::nullopt);  // the mock accepts every frame it is handed
            } else {
                r.ledger.EventNotSent();
            }
        }
    });

    GameScript game(config.fps);
    const bool terminal = StderrIsTerminal();
    const auto begin = Clock::now();
    auto nextProgress = begin + kProgressInterval;
    const auto period = config.fps > 0 ? std::chrono::duration<double>(1.0 / config.fps) : Clock::duration::zero();
    bool identified = false;
    int32_t sessionId = 0;

    for (uint64_t k = 0;; ++k) {
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - begin).count();
        if ((config.frames > 0 && k >= config.frames) || (config.seconds > 0 && elapsed >= config.seconds)) break;
        if (config.fps > 0)
            std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(period * k));
        if (now >= nextProgress) {
            std::lock_guard lock(handoff);
            PrintProgress(r, k, elapsed, terminal);
            nextProgress = now + kProgressInterval;
        }
        r.iterations = k + 1;
        const auto frameIndex = static_cast<int32_t>(k);

        ErrorCode error = Ok;
        if (!s.api.IsConnected(&error)) {
            if (error != Ok) Fail(r.failures, "IsConnected", error);
            else ++r.notConnected;
            continue;  // a game sends nothing while the application is away
        }
        RequestedFrame requested{};
        if (const ErrorCode asked = s.api.GetRequestedFrame(s.capture, &requested); asked != Ok) {
            Fail(r.failures, "GetRequestedFrame", asked);  // keep rendering the cameras last asked for
        } else {
            game.Aim(requested.cameras, requested.cameraCount);
            sessionId = requested.sessionId;
        }
        const std::vector<CameraDesc>& cameras = game.CamerasFor(frameIndex);
        if (!identified) {
            identified = true;
            if (const ErrorCode said = s.api.SetApplicationOutput(&GameScript::Identification()); said != Ok)
                Fail(r.failures, "SetApplicationOutput", said);
        }
        const std::vector<float>& audio = game.NextAudioBlock();
        if (const ErrorCode played = s.api.SetAudio(audio.data(), static_cast<uint32_t>(audio.size())); played != Ok)
            Fail(r.failures, "SetAudio", played);

        const auto boundCameras = std::min<std::size_t>(cameras.size(), s.texturedCameras);
        RenderFrame frame{};
        frame.sessionId = sessionId;
        frame.cameras = cameras.data();
        frame.cameraCount = static_cast<int32_t>(cameras.size());
        frame.metadata = game.MetadataFor(frameIndex);
        frame.context = s.api.GetResourceContext(s.capture);
        frame.bindings = s.bindings.data();
        frame.bindingCount = static_cast<uint32_t>(boundCameras);
        {
            std::unique_lock lock(handoff);
            caughtUp.wait(lock, [&] { return eventsOwed < kMostFramesAhead; });
            const auto start = Clock::now();
            const ErrorCode submitted = s.api.SubmitRenderFrame(s.capture, &frame);
            r.submitCosts.push_back(Nanoseconds(Clock::now() - start));
            if (submitted != Ok) {
                Fail(r.failures, "SubmitRenderFrame", submitted);
                continue;
            }
            r.ledger.Submitted(frameIndex);
            ++eventsOwed;
        }
        wake.notify_one();
    }
    {
        std::lock_guard lock(handoff);
        scriptDone = true;
    }
    wake.notify_one();
    renderThread.join();
    r.elapsedSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (terminal) std::fputc('\n', stderr);
    if (s.bridge) r.published = s.bridge->PublishedCount();
}

void PrintCosts(const char* what, std::vector<uint64_t>& costs) {
    const Percentiles p = ComputePercentiles(costs);
    std::printf("%s cost: p50 %llu ns, p90 %llu ns, p99 %llu ns, max %llu ns (%llu calls)\n", what,
                static_cast<unsigned long long>(p.p50), static_cast<unsigned long long>(p.p90),
                static_cast<unsigned long long>(p.p99), static_cast<unsigned long long>(p.max),
                static_cast<unsigned long long>(p.count));
}

void PrintSummary(const Session& s, RunResult& r) {
    const FrameLedger& l = r.ledger;
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("murven-host: %s protocol, %s, %u textured camera(s)\n", s.config.bridge ? "bridge" : "mock",
                s.device->Description().c_str(), s.texturedCameras);
    std::printf("frames: submitted %llu, sent %llu, dropped %llu, queued %llu\n", u(l.submitted()), u(l.sent()),
                u(l.dropped()), u(l.queued()));
    std::printf("render events: %llu (%llu found the queue empty, %llu offered a frame again)\n", u(l.events()),
                u(l.emptyEvents()), u(l.retries()));
    if (s.bridge) {
        std::printf("bridge: every event checked against what arrived, %llu wrong frame(s)", u(l.wrongFrames()));
        if (!s.config.dumpPath.empty()) std::printf(", %llu published frame(s) recorded", u(r.published));
        std::printf("\n");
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
    else
        std::printf("run: %llu frame(s) in %.3f s, as fast as possible\n", u(r.iterations), r.elapsedSeconds);
}

}  // namespace

int RunHost(const PluginApi& api, const RunConfig& config) {
    Session session{api, config, nullptr, std::nullopt, nullptr, false, 0, {}};
    RunResult result;
    if (!SetUp(session, result.failures)) {
        TearDown(session);
        return kExitSetup;
    }
    Drive(session, result);
    TearDown(session);

    int exitCode = kExitOk;
    if (!config.dumpPath.empty()) {
        std::string error;
        if (!WriteTextFile(config.dumpPath, PublishedFramesJson(*session.bridge), error)) {
            std::fprintf(stderr, "murven-host: %s\n", error.c_str());
            exitCode = kExitFailures;
        }
    }
    PrintSummary(session, result);
    const FrameLedger& l = result.ledger;
    if (!result.failures.empty() || l.queued() > 0 || l.wrongFrames() > 0 ||
        l.sent() + l.dropped() != l.submitted() ||
        (session.bridge && !config.dumpPath.empty() && result.published != l.sent()))
        exitCode = kExitFailures;
    return exitCode;
}

}  // namespace host
