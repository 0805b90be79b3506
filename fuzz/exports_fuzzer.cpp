// Export calls decoded from the input, with arguments in and out of contract (null and
// destroyed handles, negative and huge counts, null texts), against no protocol, the mock,
// and the bridge over the stand-in runtime with faults and hostile values in its store.
//
// A choice's first value, the one an exhausted input gives, is the ordinary one, so that
// short inputs make calls in contract and the rare cases are the ones the input asks for.
//
// Out of contract here means what the plugin can refuse: pointers it is handed are null
// or name real memory of the sizes the counts say, and captures are null, live or
// destroyed, never arbitrary addresses. Render events run on this same thread, between
// the other calls, which is an order a host may produce.
//
// Besides the sanitizers' checks, every result must be one its export may give in the
// state the earlier calls left; a broken rule aborts with its text.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture_protocol/capture_protocol_bridge.h"
#include "fake_d3d11.h"
#include "graphics/plom_library.h"
#include "murven_capture.h"
#include "plom_stand_in.h"
#include "unity_host.h"
#include "zam_bridge_control.h"

namespace {

[[noreturn]] void Broken(const char* rule, int line) {
    std::fprintf(stderr, "exports_fuzzer: rule broken at line %d: %s\n", line, rule);
    std::abort();
}
#define REQUIRE(rule)                     \
  do {                                    \
    if (!(rule)) Broken(#rule, __LINE__); \
  } while (0)

enum class Kind { None, Mock, Bridge };

constexpr int kHandles = 4;
constexpr uint32_t kTextureIds = 8;
constexpr uint32_t kMaxCameras = 8;
constexpr uint32_t kMaxBindings = 8;

class Marker final : public vun::plom::Resource {};

// Lives for the whole process: frames may point at it while queued.
vun::plom::ResourceContext spareContext;
stand_in::FakeDevice device;
std::array<stand_in::FakeTexture2D, 4> textures;

int32_t InterestingInt(FuzzedDataProvider& in) {
    static constexpr int32_t kValues[] = {0, 1, 2, -1, 3, 64, 65, INT32_MIN, INT32_MAX, 1 << 30};
    if (in.ConsumeBool()) return kValues[in.ConsumeIntegralInRange<size_t>(0, std::size(kValues) - 1)];
    return in.ConsumeIntegral<int32_t>();
}

// A text of arbitrary bytes, or null.
const char* MaybeText(FuzzedDataProvider& in, std::string& storage) {
    if (in.ConsumeIntegralInRange(0, 7) == 7) return nullptr;
    storage = in.ConsumeRandomLengthString(32);
    return storage.c_str();
}

// The companion application's side of the store: connected, requesting one camera.
void SeedStore() {
    const int32_t one = 1;
    ZamStandInSeed("ZAM.MURVENPOSE.active", &one, 4, 9);
    ZamStandInSeed("requestedpose.cameracount", &one, 4, 9);
    for (const char* key :
         {"requestedpose.sessionid", "requestedpose.targetframerate", "requestedpose.framebufferlength"})
        ZamStandInSeed(key, &one, 4, 9);
}

class Session {
public:
    explicit Session(FuzzedDataProvider& in) : in_(in) {
        ZamStandInReset();
        ZamStandInRecord(false);
        SeedStore();
        LoadUnity(true);
    }

    ~Session() {
        // No protocol first, so that destroying a capture discards its queue at once.
        REQUIRE(DestroyCaptureProtocol() == Ok);
        for (int i = 0; i < kHandles; ++i)
            if (live_[i]) DestroyCapture(handles_[i]);
        spareContext.resources.clear();
        ZamStandInReset();
    }

    void Run() {
        while (in_.remaining_bytes() > 0) Step();
    }

private:
    int PickSlot() { return in_.ConsumeIntegralInRange(0, kHandles); }  // kHandles: null
    Capture* HandleAt(int slot) const { return slot == kHandles ? nullptr : handles_[slot]; }
    // By address: a destroyed capture's handle names a live capture again once a new one
    // takes its place.
    bool LiveAt(int slot) const {
        Capture* handle = HandleAt(slot);
        for (int i = 0; i < kHandles; ++i)
            if (handle != nullptr && live_[i] && handles_[i] == handle) return true;
        return false;
    }

    void LoadUnity(bool standard) {
        stand_in::UnityHost& host = stand_in::ResetUnityHost();
        if (!standard) {
            if (in_.ConsumeIntegralInRange(0, 4) == 4) {
                UnityPluginLoad(nullptr);
                return;
            }
            host.serveGraphics = in_.ConsumeIntegralInRange(0, 5) != 5;
            host.serveD3D11 = in_.ConsumeIntegralInRange(0, 5) != 5;
            // Any code the engine's renderer enumeration can hold.
            host.renderer = static_cast<UnityGfxRenderer>(in_.ConsumeBool() ? kUnityGfxRendererD3D11
                                                                            : in_.ConsumeIntegralInRange(0, 31));
        }
        host.device = standard || in_.ConsumeIntegralInRange(0, 5) != 5 ? &device : nullptr;
        UnityPluginLoad(host.interfaces());
    }

    void Step() {
        switch (in_.ConsumeIntegralInRange(0, 15)) {
            case 0: CreateProtocol(); break;
            case 1: DestroyProtocol(); break;
            case 2: Connected(); break;
            case 3: ApplicationTexts(); break;
            case 4: Audio(); break;
            case 5: RequestedFrameOf(); break;
            case 6: NewCapture(); break;
            case 7: Destroy(PickSlot()); break;
            case 8: Resources(); break;
            case 9:
            case 10: Submit(); break;
            case 11:
            case 12: GetRenderEventFunc()(in_.ConsumeIntegral<int>(), HandleAt(PickSlot())); break;
            case 13:
                // Ignores everything it is handed, whatever the pointer.
                UnityRenderingExtEvent(in_.ConsumeIntegral<int>(),
                                       reinterpret_cast<void*>(in_.ConsumeIntegral<uintptr_t>()));
                break;
            case 14: LoadUnity(false); break;
            case 15: Store(); break;
        }
    }

    void CreateProtocol() {
        const int32_t type = in_.ConsumeBool() ? in_.ConsumeIntegralInRange(0, 1) : in_.ConsumeIntegral<int32_t>();
        const ErrorCode result = CreateCaptureProtocol(type);
        if (kind_ != Kind::None) {
            REQUIRE(result == ProtocolAlreadyCreated);
        } else if (type == MurvenProtocolMock) {
            REQUIRE(result == Ok);
            kind_ = Kind::Mock;
        } else if (type == MurvenProtocolBridge) {
            REQUIRE(result == Ok || result == BridgeLoadFailed);
            kind_ = Kind::Bridge;
            bridgeLoaded_ = result == Ok;
        } else {
            REQUIRE(result == UnknownProtocolType);
        }
        REQUIRE(IsCaptureProtocolCreated() == (kind_ != Kind::None));
    }

    void DestroyProtocol() {
        REQUIRE(DestroyCaptureProtocol() == Ok);
        kind_ = Kind::None;
        bridgeLoaded_ = false;
        REQUIRE(!IsCaptureProtocolCreated());
    }

    void Connected() {
        const ErrorCode before = static_cast<ErrorCode>(0x7777);
        ErrorCode error = before;
        const bool nullError = in_.ConsumeIntegralInRange(0, 7) == 7;
        const bool connected = IsConnected(nullError ? nullptr : &error);
        // Written only on failure, and never when there is nowhere to write.
        const auto wrote = [&](ErrorCode code) { return nullError ? error == before : error == code; };
        if (kind_ == Kind::None) {
            REQUIRE(!connected && wrote(ProtocolNotCreated));
        } else if (kind_ == Kind::Mock) {
            REQUIRE(connected && error == before);
        } else if (!bridgeLoaded_) {
            REQUIRE(!connected && wrote(BridgeNotLoaded));
        } else {
            REQUIRE(error == before || (!connected && wrote(ConnectionStateReadFailed)));
        }
    }

    void ApplicationTexts() {
        std::array<std::string, 7> storage;
        ApplicationOutput output{};
        const char** fields[] = {&output.engineName,         &output.engineVersion, &output.applicationName,
                                 &output.applicationVersion, &output.graphicsApi,   &output.sdkId,
                                 &output.sdkVersion};
        bool anyNull = false;
        for (size_t i = 0; i < std::size(fields); ++i) {
            *fields[i] = MaybeText(in_, storage[i]);
            anyNull |= *fields[i] == nullptr;
        }
        const bool nullRecord = in_.ConsumeIntegralInRange(0, 15) == 15;
        const ErrorCode result = SetApplicationOutput(nullRecord ? nullptr : &output);
        if (kind_ == Kind::None) {
            REQUIRE(result == ProtocolNotCreated);
        } else if (nullRecord) {
            REQUIRE(result == InvalidArgument);
        } else if (kind_ == Kind::Mock) {
            REQUIRE(result == (anyNull ? ApplicationOutputWriteFailed : Ok));
        } else if (!bridgeLoaded_) {
            REQUIRE(result == BridgeNotLoaded);
        } else {
            REQUIRE(result == ApplicationOutputWriteFailed || (result == Ok && !anyNull));
        }
    }

    void Audio() {
        std::vector<float> samples(in_.ConsumeIntegralInRange<size_t>(0, 1024), 0.5f);
        const float* pointer = samples.data();
        auto count = static_cast<uint32_t>(samples.size());
        bool refused = false;
        switch (in_.ConsumeIntegralInRange(0, 3)) {
            case 2:  // a byte size that does not fit in 32 bits
                count = in_.ConsumeIntegralInRange<uint32_t>(1u << 30, UINT32_MAX);
                refused = true;
                break;
            case 3:
                pointer = nullptr;
                refused = count != 0;
                break;
            default: break;
        }
        const ErrorCode result = SetAudio(pointer, count);
        if (kind_ == Kind::None) {
            REQUIRE(result == ProtocolNotCreated);
        } else if (refused) {
            REQUIRE(result == AudioWriteFailed);
        } else if (kind_ == Kind::Mock) {
            REQUIRE(result == Ok);
        } else if (!bridgeLoaded_) {
            REQUIRE(result == BridgeNotLoaded);
        } else {
            REQUIRE(result == AudioWriteFailed || (result == Ok && !refused));
        }
    }

    void RequestedFrameOf() {
        const int slot = PickSlot();
        RequestedFrame out{};
        const bool nullOut = in_.ConsumeIntegralInRange(0, 15) == 15;
        const ErrorCode result = GetRequestedFrame(HandleAt(slot), nullOut ? nullptr : &out);
        if (kind_ == Kind::None) {
            REQUIRE(result == ProtocolNotCreated);
            return;
        }
        if (!LiveAt(slot) || nullOut) {
            REQUIRE(result == InvalidArgument);
            return;
        }
        if (kind_ == Kind::Mock) {
            REQUIRE(result == Ok && out.cameraCount == 3);
        } else if (!bridgeLoaded_) {
            REQUIRE(result == BridgeNotLoaded);
        } else {
            REQUIRE(result == Ok || result == RequestedFrameReadFailed);
        }
        if (result == Ok) {
            REQUIRE(out.cameraCount >= 0 && out.cameraCount <= CaptureProtocolBridge::kMaxRequestedCameras);
            // Every entry it reports lies in memory the capture owns.
            int64_t sum = 0;
            for (int32_t i = 0; i < out.cameraCount; ++i) sum += out.cameras[i].id + out.cameras[i].depthEncodingType;
            (void)sum;
        }
    }

    void NewCapture() {
        const int slot = in_.ConsumeIntegralInRange(0, kHandles - 1);
        if (live_[slot]) Destroy(slot);
        ErrorCode error = static_cast<ErrorCode>(0x7777);
        const bool nullError = in_.ConsumeIntegralInRange(0, 7) == 7;
        Capture* capture = CreateCapture(nullError ? nullptr : &error);
        if (kind_ == Kind::None) {
            REQUIRE(capture == nullptr && (nullError || error == ProtocolNotCreated));
        } else if (kind_ == Kind::Mock) {
            REQUIRE(capture != nullptr && (nullError || error == Ok));
        } else if (capture == nullptr) {
            REQUIRE(nullError || error == BridgeNotLoaded || error == GraphicsInterfaceMissing ||
                    error == UnsupportedRenderer || error == BridgeDeviceInitFailed);
        } else {
            REQUIRE(bridgeLoaded_ && (nullError || error == Ok));
        }
        if (capture != nullptr) {
            REQUIRE(GetResourceContext(capture) != nullptr);
            handles_[slot] = capture;
            live_[slot] = true;
        }
    }

    // As a host does, the render thread has its turn first; DestroyCapture then finds the
    // queue drained or unable to drain, and returns without waiting out its patience.
    void Destroy(int slot) {
        Capture* capture = HandleAt(slot);
        if (LiveAt(slot)) GetRenderEventFunc()(0, capture);
        DestroyCapture(capture);
        for (int i = 0; i < kHandles; ++i)
            if (handles_[i] == capture) live_[i] = false;
        REQUIRE(GetResourceContext(nullptr) == nullptr);
    }

    void Resources() {
        const int slot = PickSlot();
        vun::plom::ResourceContext* context = LiveAt(slot) ? GetResourceContext(HandleAt(slot)) : &spareContext;
        std::shared_ptr<vun::plom::Resource> resource;
        switch (in_.ConsumeIntegralInRange(0, 3)) {
            case 0: break;  // an empty handle
            case 1: resource = std::make_shared<Marker>(); break;
            case 2: resource = std::make_shared<vun::plom::RenderBufferDX11>(nullptr, 16, 16, GraphicsFormat{}); break;
            case 3:
                resource = std::make_shared<vun::plom::RenderBufferDX11>(
                    &textures[in_.ConsumeIntegralInRange<size_t>(0, textures.size() - 1)],
                    in_.ConsumeIntegral<int32_t>(), in_.ConsumeIntegral<int32_t>(), GraphicsFormat{});
                break;
        }
        context->resources[in_.ConsumeIntegralInRange<uint32_t>(0, kTextureIds - 1)] = std::move(resource);
    }

    // The choices first: the contents are cheap patterns, so that the input is spent on
    // shapes and calls rather than on bytes the plugin only copies.
    void Submit() {
        const int slot = PickSlot();
        RenderFrame frame{};
        frame.sessionId = in_.ConsumeIntegral<int32_t>();
        bool valid = true;

        std::array<CameraDesc, kMaxCameras> cameras;
        std::memset(cameras.data(), in_.ConsumeIntegral<uint8_t>(), sizeof cameras);
        if (in_.ConsumeIntegralInRange(0, 3) == 3) {
            frame.cameraCount = in_.ConsumeBool() ? -1 : INT32_MIN;
            valid = false;
        } else {
            frame.cameraCount = in_.ConsumeIntegralInRange<int32_t>(0, kMaxCameras);
        }
        if (in_.ConsumeIntegralInRange(0, 7) != 7) {
            frame.cameras = cameras.data();
        } else {
            valid &= frame.cameraCount == 0;
        }

        const std::string metadata(in_.ConsumeIntegralInRange<size_t>(0, 4096), in_.ConsumeIntegral<char>() | 1);
        if (in_.ConsumeIntegralInRange(0, 15) != 15) {
            frame.metadata = metadata.c_str();
        } else {
            valid = false;
        }

        std::array<TextureBinding, kMaxBindings> bindings{};
        if (in_.ConsumeIntegralInRange(0, 7) == 7) {  // a count without its array
            frame.bindingCount = in_.ConsumeBool() ? 1 : UINT32_MAX;
            valid = false;
        } else {
            frame.bindingCount = in_.ConsumeIntegralInRange<uint32_t>(0, kMaxBindings);
            frame.bindings = bindings.data();
            for (uint32_t i = 0; i < frame.bindingCount; ++i) {
                bindings[i] = {in_.ConsumeIntegral<uint32_t>(),
                               in_.ConsumeIntegralInRange<uint32_t>(0, 2 * kTextureIds),
                               in_.ConsumeIntegralInRange<uint32_t>(0, 2 * kTextureIds)};
            }
        }
        switch (in_.ConsumeIntegralInRange(0, 2)) {
            case 0: frame.context = LiveAt(slot) ? GetResourceContext(HandleAt(slot)) : &spareContext; break;
            case 1: frame.context = &spareContext; break;
            case 2: valid &= frame.bindingCount == 0; break;
        }
        const bool nullFrame = in_.ConsumeIntegralInRange(0, 15) == 15;
        const ErrorCode result = SubmitRenderFrame(HandleAt(slot), nullFrame ? nullptr : &frame);
        REQUIRE(result == ((valid && !nullFrame && LiveAt(slot)) ? Ok : InvalidArgument));
    }

    // The companion application's side: hostile values, missing keys and failing calls.
    void Store() {
        switch (in_.ConsumeIntegralInRange(0, 5)) {
            case 0: {
                const int32_t count = InterestingInt(in_);
                ZamStandInSeed("requestedpose.cameracount", &count, 4, 9);
                break;
            }
            case 1: {
                const int32_t active = InterestingInt(in_);
                ZamStandInSeed("ZAM.MURVENPOSE.active", &active, 4, 9);
                break;
            }
            case 2: ZamStandInFailNthCall(in_.ConsumeIntegralInRange<uint64_t>(0, 64)); break;
            case 3: ZamStandInFailEveryCall(in_.ConsumeBool()); break;
            case 4: ZamStandInGarbageOnFailure(in_.ConsumeBool() ? -1 : in_.ConsumeIntegral<uint8_t>()); break;
            case 5: {
                // A camera field the application wrote with the wrong size.
                const std::string key =
                    "requestedpose.cameras.camera" + std::to_string(in_.ConsumeIntegralInRange(0, 3)) + ".id";
                const uint64_t value = in_.ConsumeIntegral<uint64_t>();
                ZamStandInSeed(key.c_str(), &value, in_.ConsumeIntegralInRange<uint32_t>(0, 8), 9);
                break;
            }
        }
    }

    FuzzedDataProvider& in_;
    Kind kind_ = Kind::None;
    bool bridgeLoaded_ = false;
    std::array<Capture*, kHandles> handles_{};
    std::array<bool, kHandles> live_{};
};

void DropLogLine(const char*, int32_t, const char*, int32_t, void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PlomSetLogSink(&DropLogLine, nullptr);  // the failures it logs are expected here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Session session(in);
    session.Run();
    return 0;
}
