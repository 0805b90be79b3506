// The fourteen C entry points. Each one checks what it is handed, forwards to the
// protocol or the capture, and turns anything unexpected into an ErrorCode: no
// exception leaves this file.
#include <memory>

#include "capture/capture.h"
#include "capture/plugin_state.h"
#include "capture/render_event.h"
#include "capture_protocol/capture_protocol_factory.h"
#include "murven_capture.h"
#include "unity/unity_graphics.h"

using capture::CaptureRegistry;
using capture::ProtocolSlot;

namespace {

void MURVEN_UNITY_API OnGraphicsDeviceEvent(UnityGfxDeviceEventType) {}

void MURVEN_CAPTURE_CALL RenderEvent(int eventId, void* data) { capture::OnRenderEvent(eventId, data); }

void Report(ErrorCode* error, ErrorCode code) {
    if (error != nullptr) *error = code;
}

// Runs an export's body; an exception becomes `fallback`. Protocol operations report
// failures as codes, so this catches only what cannot be foreseen (no memory).
template <typename Result, typename Body>
Result NoThrow(Result fallback, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

bool IsValidFrame(const RenderFrame& frame) {
    return frame.metadata != nullptr && frame.cameraCount >= 0 &&
           (frame.cameraCount == 0 || frame.cameras != nullptr) &&
           (frame.bindingCount == 0 || (frame.bindings != nullptr && frame.context != nullptr));
}

// The byte size handed on is 4 per sample in 32 bits, so counts from 2^30 up cannot be
// written; a null pointer can only come with no samples.
bool IsValidAudio(const float* samples, uint32_t sampleCount) {
    constexpr uint32_t kSampleLimit = 1u << 30;
    return sampleCount < kSampleLimit && (samples != nullptr || sampleCount == 0);
}

// Brackets a script-side call on one capture: in Debug builds a second thread inside the
// same capture's calls at once stops the process.
class ScriptCall {
public:
    explicit ScriptCall(Capture* handle) : scope_(capture::CaptureShell::FromHandle(handle)->scriptCalls()) {}

private:
    capture::ContractGuard::Scope scope_;
};

}  // namespace

extern "C" {

MURVEN_CAPTURE_API void MURVEN_CAPTURE_CALL UnityPluginLoad(IUnityInterfaces* unityInterfaces) {
    if (auto* graphics = UnityGetInterface<IUnityGraphics>(unityInterfaces);
        graphics != nullptr && graphics->RegisterDeviceEventCallback != nullptr) {
        graphics->RegisterDeviceEventCallback(OnGraphicsDeviceEvent);
    }
    capture::SetUnityInterfaces(unityInterfaces);
}

MURVEN_CAPTURE_API void MURVEN_CAPTURE_CALL UnityRenderingExtEvent(int, void*) {}

MURVEN_CAPTURE_API ErrorCode CreateCaptureProtocol(int32_t protocolType) {
    return NoThrow(ProtocolNotCreated, [&] {
        ProtocolSlot& slot = ProtocolSlot::Instance();
        // An abandoned protocol that a render event still runs in counts as existing.
        if (slot.HasProtocol() || !slot.DestroyAbandoned()) return ProtocolAlreadyCreated;
        auto created = CreateProtocol(protocolType);
        if (!created) return created.error();
        CaptureProtocol* protocol = created->get();
        // In the slot before Load, and kept there when Load fails.
        slot.Put(std::move(*created));
        return protocol->Load();
    });
}

MURVEN_CAPTURE_API ErrorCode DestroyCaptureProtocol(void) {
    return NoThrow(Ok, [] {
        auto taken = ProtocolSlot::Instance().Take();
        if (!taken) return taken.error();
        return *taken ? (*taken)->Unload() : Ok;
    });
}

MURVEN_CAPTURE_API bool IsCaptureProtocolCreated(void) { return ProtocolSlot::Instance().HasProtocol(); }

MURVEN_CAPTURE_API bool IsConnected(ErrorCode* error) {
    CaptureProtocol* protocol = ProtocolSlot::Instance().Get();
    if (protocol == nullptr) {
        Report(error, ProtocolNotCreated);
        return false;
    }
    auto connected = NoThrow(std::expected<bool, ErrorCode>(std::unexpected(ConnectionStateReadFailed)),
                             [&] { return protocol->IsConnected(); });
    if (!connected) {
        Report(error, connected.error());
        return false;
    }
    return *connected;
}

MURVEN_CAPTURE_API ErrorCode SetApplicationOutput(const ApplicationOutput* output) {
    CaptureProtocol* protocol = ProtocolSlot::Instance().Get();
    if (protocol == nullptr) return ProtocolNotCreated;
    if (output == nullptr) return InvalidArgument;
    return NoThrow(ApplicationOutputWriteFailed, [&] { return protocol->SetApplicationOutput(*output); });
}

MURVEN_CAPTURE_API ErrorCode SetAudio(const float* samples, uint32_t sampleCount) {
    CaptureProtocol* protocol = ProtocolSlot::Instance().Get();
    if (protocol == nullptr) return ProtocolNotCreated;
    if (!IsValidAudio(samples, sampleCount)) return AudioWriteFailed;
    return NoThrow(AudioWriteFailed, [&] { return protocol->SetAudio(samples, sampleCount); });
}

MURVEN_CAPTURE_API ErrorCode GetRequestedFrame(Capture* handle, RequestedFrame* out) {
    CaptureProtocol* protocol = ProtocolSlot::Instance().Get();
    if (protocol == nullptr) return ProtocolNotCreated;
    if (handle == nullptr) return InvalidArgument;
    const ScriptCall call(handle);
    Capture* capture = CaptureRegistry::Find(handle);
    if (capture == nullptr || out == nullptr) return InvalidArgument;
    return NoThrow(RequestedFrameReadFailed,
                   [&] { return protocol->GetRequestedFrame(*out, capture->requestedCameras); });
}

MURVEN_CAPTURE_API Capture* CreateCapture(ErrorCode* error) {
    CaptureProtocol* protocol = ProtocolSlot::Instance().Get();
    if (protocol == nullptr) {
        Report(error, ProtocolNotCreated);
        return nullptr;
    }
    const ErrorCode bound =
        NoThrow(BridgeDeviceInitFailed, [&] { return protocol->SetGraphics(capture::UnityInterfaces()); });
    if (bound != Ok) {
        Report(error, bound);
        return nullptr;
    }
    Capture* capture = CaptureRegistry::Create();
    Report(error, capture != nullptr ? Ok : FrameEnqueueFailed);
    return capture;
}

MURVEN_CAPTURE_API void DestroyCapture(Capture* handle) { CaptureRegistry::Destroy(handle); }

MURVEN_CAPTURE_API MurvenResourceContext* GetResourceContext(Capture* handle) {
    if (handle == nullptr) return nullptr;
    const ScriptCall call(handle);
    Capture* capture = CaptureRegistry::Find(handle);
    return capture != nullptr ? &capture->context : nullptr;
}

MURVEN_CAPTURE_API ErrorCode SubmitRenderFrame(Capture* handle, const RenderFrame* frame) {
    if (handle == nullptr) return InvalidArgument;
    const ScriptCall call(handle);
    Capture* capture = CaptureRegistry::Find(handle);
    if (capture == nullptr || frame == nullptr || !IsValidFrame(*frame)) return InvalidArgument;
    return capture->frames.Submit(*frame);
}

MURVEN_CAPTURE_API MurvenRenderEventFunc GetRenderEventFunc(void) { return RenderEvent; }

}  // extern "C"
