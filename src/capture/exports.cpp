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
        if (slot.HasProtocol()) return ProtocolAlreadyCreated;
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
        std::unique_ptr<CaptureProtocol> protocol = ProtocolSlot::Instance().Take();
        return protocol ? protocol->Unload() : Ok;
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
    return NoThrow(AudioWriteFailed, [&] { return protocol->SetAudio(samples, sampleCount); });
}

MURVEN_CAPTURE_API ErrorCode GetRequestedFrame(Capture* capture, RequestedFrame* out) {
    CaptureProtocol* protocol = ProtocolSlot::Instance().Get();
    if (protocol == nullptr) return ProtocolNotCreated;
    if (!CaptureRegistry::IsLive(capture) || out == nullptr) return InvalidArgument;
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

MURVEN_CAPTURE_API void DestroyCapture(Capture* capture) { CaptureRegistry::Destroy(capture); }

MURVEN_CAPTURE_API MurvenResourceContext* GetResourceContext(Capture* capture) {
    return capture != nullptr ? &capture->context : nullptr;
}

MURVEN_CAPTURE_API ErrorCode SubmitRenderFrame(Capture* capture, const RenderFrame* frame) {
    if (!CaptureRegistry::IsLive(capture) || frame == nullptr || !IsValidFrame(*frame)) return InvalidArgument;
    return capture->frames.Submit(*frame);
}

MURVEN_CAPTURE_API MurvenRenderEventFunc GetRenderEventFunc(void) { return RenderEvent; }

}  // extern "C"
