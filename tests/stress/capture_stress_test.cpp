// The capture pipeline under churn: the script thread submits frames of random shapes at
// full speed, makes the script-side calls, and creates and destroys captures and
// protocols, while the render thread issues render events for every capture it knows of,
// including ones already destroyed. Protocols alternate between none, the mock and the
// bridge over the stand-in runtime, with SubmitFrame failing at varying rates (injected
// in front of the protocol, and inside the stand-in runtime for the bridge).
//
// The orders follow what a host may do: the protocol is replaced only while the render
// thread is between events; DestroyCapture runs on the script thread only.
//
// MURVEN_STRESS_SECONDS sets the duration (default 3), MURVEN_STRESS_SEED the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capture/bounded_wait.h"
#include "capture/capture.h"
#include "capture/plugin_state.h"
#include "capture_protocol/capture_protocol_factory.h"
#include "fake_d3d11.h"
#include "graphics/plom_library.h"
#include "murven_capture.h"
#include "stress/checking_protocol.h"
#include "stress/frame_pattern.h"
#include "stress/render_checker.h"
#include "unity_host.h"
#include "zam_bridge_control.h"

namespace stress {
namespace {

using Clock = std::chrono::steady_clock;

// More slots than live captures, so that destroyed captures can keep their handles and go on
// getting events while new ones are created. FreeEntry relies on kEntries being greater than
// kMaxLive to find a slot it may reuse.
constexpr std::size_t kEntries = 8;
constexpr std::size_t kMaxLive = 3;
// The script thread stops feeding a capture whose queue holds this many frames: while
// SubmitFrame fails the queue grows without bound by design.
constexpr std::size_t kBacklog = 64;
// Used on both sides of a check: SeedCompanionApplication writes this count into the runtime, and
// ScriptCall expects it back from the bridge. ScriptCall also reads cameras[0] and cameras[1], so
// it must not go below 2.
constexpr int32_t kRequestedCameras = 2;

// atof gives 0 for text that is no number, so an unset, unreadable, zero or negative value falls
// back to three seconds.
double StressSeconds() {
    const char* text = std::getenv("MURVEN_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 3.0;
}

// The test prints the seed, so a failing run's random choices can be drawn again. Thread timing
// and the clock-driven rounds still differ from run to run.
uint64_t StressSeed() {
    if (const char* text = std::getenv("MURVEN_STRESS_SEED")) return std::strtoull(text, nullptr, 10);
    return std::random_device{}();
}

// A capture the render thread may issue events for. The script thread owns `live`,
// `sequence` and `capture`; the render thread reads `generation` and `handle`.
struct Entry {
    // Also the event id passed to the plugin's render function. On reuse it is written before
    // `handle`, an order the render thread's double read depends on.
    std::atomic<uint32_t> generation{0};
    std::atomic<Capture*> handle{nullptr};
    // Set before DestroyCapture is called, so an event counted as late may overlap the destruction
    // as well as follow it.
    std::atomic<bool> retired{false};
    bool live = false;
    // Number of the last frame submitted; 0 means none yet, as frame numbers start at 1.
    uint32_t sequence = 0;
};

// Counted with relaxed atomics, as nothing else is ordered by them; the test reads them once the
// render thread has been joined.
struct RenderCounts {
    std::atomic<uint64_t> events{0};
    std::atomic<uint64_t> lateEvents{0};
};

// Plays the host's render thread: it sweeps the entries without rest and issues one event per
// handle it finds. The entries and the checker are held by reference and must outlive the thread.
class RenderThread {
public:
    RenderThread(std::array<Entry, kEntries>& entries, RenderChecker& checker) : entries_(entries), checker_(checker) {}

    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    // Works on a paused thread too, since the waiting loop in Run also watches stop_. Start must
    // have been called, or there is nothing to join.
    void Stop() {
        stop_.store(true);
        thread_.join();
    }
    // Between Pause and Resume no render event is pending or running.
    void Pause() {
        // Run looks at the request only between sweeps, so this returns once the current sweep, up
        // to eight events, is through. The thread must be running, because it alone sets paused_.
        pauseRequested_.store(true);
        while (!paused_.load()) std::this_thread::yield();
    }
    // Waiting for paused_ to fall matters: without it, a Pause soon after could see the true left
    // from the last pause and return while events are being issued.
    void Resume() {
        pauseRequested_.store(false);
        while (paused_.load()) std::this_thread::yield();
    }
    const RenderCounts& Counts() const { return counts_; }

private:
    void Run() {
        const MurvenRenderEventFunc renderEvent = GetRenderEventFunc();
        while (!stop_.load()) {
            if (pauseRequested_.load()) {
                paused_.store(true);
                while (pauseRequested_.load() && !stop_.load()) std::this_thread::yield();
                paused_.store(false);
                continue;
            }
            for (Entry& entry : entries_) {
                // The generation is read on both sides of the handle because a slot can be reused
                // in between. Say 4 is read, then the slot passes to generation 9 and its new
                // handle is loaded: since CreateIn stores the generation first, the second read
                // gives 9 and the entry is skipped. An old handle with a new generation cannot
                // occur, as the handle is null before a slot is reused.
                const uint32_t generation = entry.generation.load();
                Capture* handle = entry.handle.load();
                if (handle == nullptr || entry.generation.load() != generation) continue;
                // Read before the event, so an event that starts on a live capture is not counted
                // as late even if destruction begins while it runs.
                const bool late = entry.retired.load();
                // The two checker calls bracket the event: whatever protocol operations the plugin
                // performs inside it reach the same checker through CheckingProtocol.
                checker_.BeforeEvent(generation);
                renderEvent(static_cast<int>(generation), handle);
                checker_.AfterEvent();
                counts_.events.fetch_add(1, std::memory_order_relaxed);
                if (late) counts_.lateEvents.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    std::array<Entry, kEntries>& entries_;
    RenderChecker& checker_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Written by the script thread as a request; paused_ is the answer, written only by the render
    // thread.
    std::atomic<bool> pauseRequested_{false};
    std::atomic<bool> paused_{false};
    RenderCounts counts_;
};

enum class Kind { None, Mock, Bridge };

const char* NameOf(Kind kind) {
    switch (kind) {
        case Kind::None: return "none";
        case Kind::Mock: return "mock";
        case Kind::Bridge: return "bridge";
    }
    return "?";
}

// Touched by the script thread alone, so plain integers are enough.
struct ScriptTotals {
    uint64_t submitted = 0;
    uint64_t scriptCalls = 0;
    uint64_t capturesCreated = 0;
    uint64_t capturesDestroyed = 0;
    // Judged by the queue's approximate size just before DestroyCapture, so it is a close figure
    // rather than an exact one.
    uint64_t destroyedWithFramesQueued = 0;
    uint64_t protocolSwitches = 0;
    uint64_t bridgeFaultsArmed = 0;
    uint64_t scriptCallsFailed = 0;  // failures the protocol reported, as it may
    // Counts every broken expectation, including those whose text is no longer kept once twenty
    // are stored.
    uint64_t scriptFailures = 0;
    Clock::duration slowestDestroy{};
};

// Seeds the stand-in runtime as the companion application would: connected, requesting
// two cameras whose ids are 10 and 11.
void SeedCompanionApplication() {
    const int32_t one = 1;
    const int32_t cameraCount = kRequestedCameras;
    const int32_t sessionId = 7;
    const int32_t frameRate = 60;
    const int32_t bufferLength = 3;
    ZamStandInSeed("ZAM.MURVENPOSE.active", &one, 4, 9);
    ZamStandInSeed("requestedpose.cameracount", &cameraCount, 4, 9);
    ZamStandInSeed("requestedpose.sessionid", &sessionId, 4, 9);
    ZamStandInSeed("requestedpose.targetframerate", &frameRate, 4, 9);
    ZamStandInSeed("requestedpose.framebufferlength", &bufferLength, 4, 9);
    // The size is in bytes and must not exceed the 64-byte buffer the values are copied from
    // below.
    const struct {
        const char* suffix;
        uint32_t size;
        uint32_t kind;
    } fields[] = {{".id", 4, 9},
                  {".width", 4, 9},
                  {".height", 4, 9},
                  {".projectiontype", 4, 9},
                  {".projectionmatrix", 64, 6},
                  {".nearclipplane", 4, 13},
                  {".farclipplane", 4, 13},
                  {".verticalfov", 4, 13},
                  {".orthographicsize", 4, 13},
                  {".positionlocal", 12, 30},
                  {".rotationlocal", 16, 8},
                  {".depthencodingtype", 4, 9}};
    for (int32_t camera = 0; camera < kRequestedCameras; ++camera) {
        const std::string prefix = "requestedpose.cameras.camera" + std::to_string(camera);
        for (const auto& field : fields) {
            // Everything but the id is seeded as zeros. The buffer is as large as the biggest
            // field, the projection matrix.
            unsigned char value[64] = {};
            // One side is made a std::string so that the text is compared; two plain char pointers
            // would compare addresses. With camera 1, "requestedpose.cameras.camera1.id" receives
            // 11, which ScriptCall later looks for.
            if (field.suffix == std::string(".id")) {
                const int32_t id = 10 + camera;
                std::memcpy(value, &id, sizeof id);
            }
            ZamStandInSeed((prefix + field.suffix).c_str(), value, field.size, field.kind);
        }
    }
}

// The script thread's side of the test and the owner of all shared objects. Run works in rounds,
// each with its own protocol and fault rate, and every method here runs on the thread that calls
// Run. Broken expectations are collected, not asserted, so the churn goes on after the first one.
class Stress {
public:
    // Members are initialised in the order they are declared, and several need earlier ones: the
    // resources point into textures_, the checker uses log_ and resources_, and the render thread
    // refers to entries_ and checker_. The checker's seed is derived from the same one, so a
    // single printed number settles both random sequences.
    explicit Stress(uint64_t seed)
        : random_(seed),
          resources_(MakeResources(textures_)),
          checker_(log_, ResourceMap(resources_), seed ^ 0x5EED),
          renderThread_(entries_, checker_) {
        stand_in::UnityHost& host = stand_in::ResetUnityHost();
        host.device = &device_;
        UnityPluginLoad(host.interfaces());
        ZamStandInReset();
        ZamStandInRecord(false);  // a long run would keep every call
        SeedCompanionApplication();
    }

    // Captures left alive at the end of a round carry over into the next, so their queued frames
    // can meet another protocol, or none. The render thread starts before any capture exists and
    // finds only null handles at first.
    void Run(Clock::duration duration) {
        renderThread_.Start();
        const auto deadline = Clock::now() + duration;
        while (Clock::now() < deadline) {
            SwitchProtocol(PickKind(), PickFaultPermille());
            // A round lasts 30 to 150 ms, cut short at the overall deadline.
            const auto roundEnd = std::min(deadline, Clock::now() + std::chrono::milliseconds(Pick(30, 150)));
            // A lower limit to fill up to, not an exact count: captures carried over are kept even
            // when there are more of them.
            FillCaptures(Pick(1, kMaxLive));
            while (Clock::now() < roundEnd) Step();
            // One round in three ends with no capture alive.
            if (Pick(0, 2) == 0) {
                for (Entry& entry : entries_)
                    if (entry.live) DestroyIn(entry);
            }
            ForgetRetired();
        }
        // A host's shutdown: the captures while the render thread still runs, then the
        // protocol once it has stopped.
        for (Entry& entry : entries_)
            if (entry.live) DestroyIn(entry);
        // Pausing first lets the running sweep finish; Stop then releases the waiting thread and
        // joins it, so no event can reach the protocol destroyed next.
        renderThread_.Pause();
        renderThread_.Stop();
        ExpectScript(DestroyCaptureProtocol() == Ok, "DestroyCaptureProtocol at the end failed");
        ZamStandInReset();
    }

    // The totals are unguarded, so these accessors are for use after Run has returned.
    const ScriptTotals& Script() const { return totals_; }
    const RenderCounts& Render() const { return renderThread_.Counts(); }
    const RenderChecker& Checker() const { return checker_; }
    const std::vector<std::string>& ScriptViolations() const { return violations_; }
    uint64_t Rounds() const { return rounds_; }

private:
    using Resources = std::map<uint32_t, std::shared_ptr<vun::plom::Resource>>;
    using Textures = std::array<stand_in::FakeTexture2D, 2 * kMaxBindings>;

    // One render buffer per bound texture id, its width telling the id apart.
    static Resources MakeResources(Textures& textures) {
        Resources resources;
        // The right side of an assignment is evaluated first, so resources.size() is the count
        // before the new key goes in: ids 0, 100, 1, 101 take textures 0, 1, 2, 3, and the sixteen
        // ids fill the array exactly. Colour widths run from 64 to 71, depth widths from 164 to
        // 171.
        for (uint32_t i = 0; i < kMaxBindings; ++i) {
            for (uint32_t id : {i, kDepthIdBase + i}) {
                resources[id] = std::make_shared<vun::plom::RenderBufferDX11>(
                    &textures[resources.size()], 64 + static_cast<int32_t>(id), 64, GraphicsFormat{});
            }
        }
        return resources;
    }
    // The raw pointers stay valid because resources_ outlives the checker and is not changed after
    // construction. CreateIn registers the same objects, so they can be recognised by address.
    static std::map<uint32_t, const vun::plom::Resource*> ResourceMap(const Resources& resources) {
        std::map<uint32_t, const vun::plom::Resource*> map;
        for (const auto& [id, resource] : resources) map[id] = resource.get();
        return map;
    }

    // Both ends are included, and low must not exceed high.
    std::size_t Pick(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }

    // Of 100 rolls, 0 to 14 give no protocol, 15 to 54 the mock and 55 to 99 the bridge.
    Kind PickKind() {
        const std::size_t roll = Pick(0, 99);
        return roll < 15 ? Kind::None : roll < 55 ? Kind::Mock : Kind::Bridge;
    }
    uint32_t PickFaultPermille() {
        // Zero is listed twice so that two rounds in five have no faults injected in front of the
        // protocol. At 1000 the queues are meant to fill until kBacklog halts the feeding.
        static constexpr uint32_t kRates[] = {0, 0, 50, 500, 1000};
        return kRates[Pick(0, std::size(kRates) - 1)];
    }

    // Every failure is counted but only the first twenty texts are kept, so a fault that repeats
    // at full speed cannot flood the report.
    void ExpectScript(bool holds, const std::string& what) {
        if (holds) return;
        ++totals_.scriptFailures;
        if (violations_.size() < 20) violations_.push_back(what);
    }

    // The host's order: no render event pending or running while the protocol changes.
    void SwitchProtocol(Kind kind, uint32_t faultPermille) {
        ++rounds_;
        renderThread_.Pause();
        // Must answer Ok even with no protocol to destroy, as in the first round and after a round
        // of Kind::None.
        ExpectScript(DestroyCaptureProtocol() == Ok, "DestroyCaptureProtocol failed");
        // Clears a runtime fault ScriptCall may have armed, since the Load below is expected to
        // succeed. It comes after the destruction, which therefore has to answer Ok even with a
        // fault still armed.
        ZamStandInFailNthCall(0);
        kind_ = kind;
        if (kind != Kind::None) {
            // The protocol is built here and put into the slot by hand, so that CheckingProtocol
            // can be wrapped round it; for the same reason Load has to be called explicitly.
            auto created = CreateProtocol(kind == Kind::Mock ? MurvenProtocolMock : MurvenProtocolBridge);
            ExpectScript(created.has_value(), std::string("no ") + NameOf(kind) + " protocol");
            if (created) {
                capture::ProtocolSlot::Instance().Put(
                    std::make_unique<CheckingProtocol>(std::move(*created), checker_));
                ExpectScript(capture::ProtocolSlot::Instance().Get()->Load() == Ok,
                             std::string("Load of the ") + NameOf(kind) + " protocol failed");
            }
        }
        checker_.SetFaultPermille(faultPermille);
        ++totals_.protocolSwitches;
        renderThread_.Resume();
    }

    // Without a protocol the first CreateIn returns false and ends the loop, so such a round
    // checks one refused creation at most.
    void FillCaptures(std::size_t wanted) {
        std::size_t live = std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.live; });
        while (live < wanted && CreateIn(FreeEntry())) ++live;
    }

    Entry& FreeEntry() {
        for (Entry& entry : entries_)
            if (entry.handle.load() == nullptr) return entry;
        // Every entry holds a capture: stop sending late events to a retired one.
        for (Entry& entry : entries_) {
            if (!entry.live) {
                // Cleared before CreateIn writes the new generation, so the render thread cannot
                // pair the old capture with it. An event that has already loaded the old handle
                // may still be issued.
                entry.handle.store(nullptr);
                return entry;
            }
        }
        return entries_[0];  // unreachable: at most kMaxLive of kEntries are live
    }

    bool CreateIn(Entry& entry) {
        // Preset to a code that neither branch accepts, so a CreateCapture that leaves it
        // unwritten is noticed.
        ErrorCode error = InvalidArgument;
        Capture* capture = CreateCapture(&error);
        if (kind_ == Kind::None) {
            ExpectScript(capture == nullptr && error == ProtocolNotCreated, "CreateCapture without a protocol");
            return false;
        }
        ExpectScript(capture != nullptr && error == Ok, "CreateCapture failed");
        if (capture == nullptr) return false;
        ++totals_.capturesCreated;
        // The host registers its textures before it submits frames that use them.
        for (const auto& [id, resource] : resources_) GetResourceContext(capture)->resources[id] = resource;
        // Generations are not reused here, but a session id holds them modulo 1024, so generation
        // 1025 gets the same ids as generation 1.
        const uint32_t generation = nextGeneration_++;
        log_.Begin(generation);
        entry.live = true;
        entry.sequence = 0;
        entry.retired.store(false);
        entry.generation.store(generation);
        // Stored last: from here on the render thread may issue events, so the resources, the log
        // entry and the other fields have to be in place already.
        entry.handle.store(capture);
        return true;
    }

    // The entry keeps its handle, so the render thread goes on issuing (late) events.
    void DestroyIn(Entry& entry) {
        Capture* capture = entry.handle.load();
        entry.live = false;
        entry.retired.store(true);
        if (capture::CaptureRegistry::Find(capture)->frames.ApproxSize() != 0) ++totals_.destroyedWithFramesQueued;
        const auto start = Clock::now();
        DestroyCapture(capture);
        totals_.slowestDestroy = std::max(totals_.slowestDestroy, Clock::now() - start);
        ++totals_.capturesDestroyed;
    }

    // Limits late events to the round in which the capture was destroyed and gives FreeEntry empty
    // slots for the next one.
    void ForgetRetired() {
        for (Entry& entry : entries_)
            if (!entry.live) entry.handle.store(nullptr);
    }

    Entry* PickLive() {
        Entry* picked[kEntries];
        std::size_t count = 0;
        for (Entry& entry : entries_)
            if (entry.live) picked[count++] = &entry;
        // With nothing live, count - 1 would wrap round to a huge index, hence the test for zero
        // first.
        return count == 0 ? nullptr : picked[Pick(0, count - 1)];
    }

    // One script action: usually a submission, otherwise another script call or the replacement of
    // a capture. The null test has to come first, as the queue check uses the entry; with no live
    // capture each step is a script call.
    void Step() {
        Entry* entry = PickLive();
        if (entry == nullptr || capture::CaptureRegistry::Find(entry->handle.load())->frames.ApproxSize() >= kBacklog ||
            Pick(0, 63) == 0) {
            ScriptCall(entry);
            return;
        }
        // The frame number has 21 bits, so the one after 2097151 would be masked to 0 and break
        // the order within the generation. The capture is replaced before that, and also at random
        // about once in 8192 steps that get this far.
        if (entry->sequence == kMaxSequence || Pick(0, 8191) == 0) {
            DestroyIn(*entry);
            // Without a protocol a creation would be refused, so the number of live captures
            // simply drops.
            if (kind_ != Kind::None) CreateIn(FreeEntry());
            return;
        }
        Submit(*entry);
    }

    void Submit(Entry& entry) {
        Capture* capture = entry.handle.load();
        const uint32_t generation = entry.generation.load();
        // Incremented first, so that the first frame carries number 1.
        const uint32_t sequence = ++entry.sequence;
        const RenderFrame frame = builder_.Build(SessionIdOf(generation, sequence), GetResourceContext(capture));
        // Ok is expected whatever the protocol, even with none: submitting only hands the frame
        // over. The buffers are scribbled on straight afterwards, while the frame may still be
        // queued, so a plugin that kept pointers to them would be caught by the checker.
        const ErrorCode result = SubmitRenderFrame(capture, &frame);
        builder_.Scribble();
        ExpectScript(result == Ok, "SubmitRenderFrame returned " + std::to_string(result));
        // Logged after the call, by which time the render thread may already have offered this
        // frame to the protocol.
        log_.Submitted(generation, sequence);
        ++totals_.submitted;
    }

    // One of the script side's other calls, checked against what the protocol may answer.
    void ScriptCall(Entry* entry) {
        ++totals_.scriptCalls;
        const bool none = kind_ == Kind::None;
        const bool mock = kind_ == Kind::Mock;
        switch (Pick(0, 4)) {
            case 0: {
                // Preset to Ok, which does not fit a "not connected" answer, so a call that
                // reports no connection without giving a reason breaks the expectation below.
                ErrorCode error = Ok;
                const bool connected = IsConnected(&error);
                if (!none && !connected) ++totals_.scriptCallsFailed;
                // Without a protocol only ProtocolNotCreated will do. The mock must be connected;
                // the bridge may also fail to read the state, because a fault can be armed in its
                // runtime.
                ExpectScript(none        ? !connected && error == ProtocolNotCreated
                             : connected ? error == Ok
                                         : !mock && error == ConnectionStateReadFailed,
                             "IsConnected answered " + std::to_string(error));
                break;
            }
            case 1: {
                if (entry == nullptr) break;
                Capture* capture = entry->handle.load();
                RequestedFrame out{};
                const ErrorCode result = GetRequestedFrame(capture, &out);
                if (!none && result != Ok) ++totals_.scriptCallsFailed;
                if (result == Ok) {
                    // The mock answers with three cameras of its own, the bridge with the two
                    // seeded ones. In both cases the list must lie in the capture's own
                    // requestedCameras storage, which is what the pointer comparison below checks.
                    const int32_t expected = mock ? 3 : kRequestedCameras;
                    ExpectScript(!none && out.cameraCount == expected &&
                                     out.cameras == capture::CaptureRegistry::Find(capture)->requestedCameras.data() &&
                                     (mock || (out.cameras[0].id == 10 && out.cameras[1].id == 11)),
                                 "GetRequestedFrame filled the frame wrongly");
                } else {
                    ExpectScript(none ? result == ProtocolNotCreated : !mock && result == RequestedFrameReadFailed,
                                 "GetRequestedFrame returned " + std::to_string(result));
                }
                break;
            }
            case 2: {
                const ApplicationOutput output{"engine", "1.0", "stress", "2.0", "Direct3D 11", "sdk", "3"};
                const ErrorCode result = SetApplicationOutput(&output);
                if (!none && result != Ok) ++totals_.scriptCallsFailed;
                // The same rule as for audio below: the mock has to succeed, while the bridge may
                // report its own write error but no other code.
                ExpectScript(none ? result == ProtocolNotCreated
                                  : result == Ok || (!mock && result == ApplicationOutputWriteFailed),
                             "SetApplicationOutput returned " + std::to_string(result));
                break;
            }
            case 3: {
                const ErrorCode result = SetAudio(audio_.data(), static_cast<uint32_t>(audio_.size()));
                if (!none && result != Ok) ++totals_.scriptCallsFailed;
                ExpectScript(
                    none ? result == ProtocolNotCreated : result == Ok || (!mock && result == AudioWriteFailed),
                    "SetAudio returned " + std::to_string(result));
                break;
            }
            case 4:
                // A fault somewhere in the next calls into the runtime, from either thread.
                if (kind_ == Kind::Bridge && Pick(0, 15) == 0) {
                    // The fault strikes one of the next 1 to 200 runtime calls. As both threads
                    // make such calls, which operation it hits depends on timing; that is why
                    // every bridge check above accepts a read or write failure.
                    ZamStandInFailNthCall(Pick(1, 200));
                    ++totals_.bridgeFaultsArmed;
                }
                break;
        }
    }

    // Used by the script thread only, as the generator is not locked.
    std::mt19937_64 random_;
    SubmissionLog log_;
    Textures textures_;
    Resources resources_;
    stand_in::FakeDevice device_;
    RenderChecker checker_;
    std::array<Entry, kEntries> entries_;
    // Declared after the entries and the checker it refers to, so that they are built before it
    // and destroyed after it.
    RenderThread renderThread_;
    FrameBuilder builder_;
    // Parentheses make 480 samples of 0.25; braces would make a vector of just two elements.
    std::vector<float> audio_ = std::vector<float>(480, 0.25f);
    // What ScriptCall and CreateIn base their expectations on, so it must change together with the
    // protocol slot.
    Kind kind_ = Kind::None;
    uint32_t nextGeneration_ = 1;
    uint64_t rounds_ = 0;
    ScriptTotals totals_;
    std::vector<std::string> violations_;
};

TEST(CaptureStress, FramesStayInOrderAndIntactWhileEverythingChurns) {
    const double seconds = StressSeconds();
    const uint64_t seed = StressSeed();
    auto stress = std::make_unique<Stress>(seed);
    const auto start = Clock::now();
    stress->Run(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    // Includes the shutdown inside Run, so the printed rates are taken over slightly more than the
    // requested time.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    const ScriptTotals& script = stress->Script();
    const RenderTotals& render = stress->Checker().Totals();
    std::printf("stress: seed %llu, %.2f s, %llu rounds, %llu protocol switches\n",
                static_cast<unsigned long long>(seed), elapsed, static_cast<unsigned long long>(stress->Rounds()),
                static_cast<unsigned long long>(script.protocolSwitches));
    std::printf(
        "stress: submitted %llu frames (%.0f/s), sent %llu (%.0f/s), offers %llu, failed offers %llu, "
        "frames dropped for refusals %llu\n",
        static_cast<unsigned long long>(script.submitted), script.submitted / elapsed,
        static_cast<unsigned long long>(render.sent), render.sent / elapsed,
        static_cast<unsigned long long>(render.offers), static_cast<unsigned long long>(render.failedOffers),
        static_cast<unsigned long long>(render.refusedAndDropped));
    // An offer fails either by injection in CheckingProtocol or in the wrapped protocol, so the
    // failed offers less the injected ones are those the protocol itself refused.
    std::printf(
        "stress: faults injected %llu in front of the protocol; %llu armed in the runtime, which failed "
        "%llu submits and %llu script calls\n",
        static_cast<unsigned long long>(render.injectedFaults),
        static_cast<unsigned long long>(script.bridgeFaultsArmed),
        static_cast<unsigned long long>(render.failedOffers - render.injectedFaults),
        static_cast<unsigned long long>(script.scriptCallsFailed));
    std::printf("stress: %llu textures, %llu publishes, %llu render events (%llu late), %llu script calls\n",
                static_cast<unsigned long long>(render.textures), static_cast<unsigned long long>(render.publishes),
                static_cast<unsigned long long>(stress->Render().events.load()),
                static_cast<unsigned long long>(stress->Render().lateEvents.load()),
                static_cast<unsigned long long>(script.scriptCalls));
    std::printf("stress: %llu captures created, %llu destroyed (%llu with frames queued), slowest destroy %.3f ms\n",
                static_cast<unsigned long long>(script.capturesCreated),
                static_cast<unsigned long long>(script.capturesDestroyed),
                static_cast<unsigned long long>(script.destroyedWithFramesQueued),
                std::chrono::duration<double, std::milli>(script.slowestDestroy).count());

    for (const std::string& violation : stress->Checker().Violations()) ADD_FAILURE() << "render side: " << violation;
    for (const std::string& violation : stress->ScriptViolations()) ADD_FAILURE() << "script side: " << violation;
    // Covers the failures beyond the twenty whose texts were kept.
    EXPECT_EQ(script.scriptFailures, 0u);

    // The run must have exercised what it claims to.
    EXPECT_GT(render.sent, 0u);
    // This and the checks around it depend on the random rounds having covered failures, drops and
    // late events, so they need a run long enough for several rounds.
    EXPECT_GT(render.failedOffers, 0u);
    EXPECT_GT(render.refusedAndDropped, 0u);
    EXPECT_GT(render.textures, 0u);
    EXPECT_GT(script.capturesDestroyed, 0u);
    EXPECT_GT(stress->Render().lateEvents.load(), 0u);
    // Holds because no frame may be sent twice, while some are dropped or still queued when their
    // capture is destroyed.
    EXPECT_GE(script.submitted, render.sent);

    // Each of DestroyCapture's two waits is bounded by the render thread's patience; the
    // rest is slack for a loaded sanitizer machine.
    EXPECT_LT(script.slowestDestroy, 2 * capture::kRenderThreadPatience + std::chrono::seconds(2));
}

}  // namespace
}  // namespace stress
