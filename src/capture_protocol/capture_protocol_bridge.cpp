#include "capture_protocol/capture_protocol_bridge.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <source_location>

#include "bridge_sdk/bridge_loader.h"
#include "bridge_sdk/bridge_runtime.h"
#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/bridge_names.h"
#include "capture_protocol/texture_record.h"
#include "graphics/plom_binding.h"
#include "unity/unity_graphics.h"
#include "unity/unity_graphics_d3d11.h"

namespace schema = bridge_protocol::schema;
using bridge_sdk::BridgeGet;
using bridge_sdk::BridgeSet;
using schema::CameraField;

namespace {

// The log names the file relative to the source tree, not the build machine's path.
constexpr const char* kSourceFile = "src/capture_protocol/capture_protocol_bridge.cpp";

void LogError(const char* message, std::source_location where = std::source_location::current()) {
    graphics::Plom().Log(message, vun::plom::util::LogLevel::Error, kSourceFile, static_cast<int32_t>(where.line()));
}

// A text's size as the runtime takes it; a text too long for 32 bits is not written.
bool SetText(const char* key, const char* text, std::size_t length, uint32_t valueKind) {
    if (length > std::numeric_limits<uint32_t>::max()) return false;
    return BridgeSet(key, text, static_cast<uint32_t>(length), valueKind);
}

// Writes every field of one record, failed or not; true when all were stored.
template <std::size_t N, typename Keys>
bool SetFields(const Keys& keys, const std::array<CameraField, N>& fields, const void* record) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    bool all = true;
    for (std::size_t f = 0; f < N; ++f) {
        all &= BridgeSet(keys[f].c_str(), bytes + fields[f].offset, fields[f].size, fields[f].kind);
    }
    return all;
}

// Reads every field of one record, failed or not; true when all were filled.
template <std::size_t N, typename Keys>
bool GetFields(const Keys& keys, const std::array<CameraField, N>& fields, void* record) {
    auto* bytes = static_cast<unsigned char*>(record);
    bool all = true;
    for (std::size_t f = 0; f < N; ++f) {
        all &= BridgeGet(keys[f].c_str(), bytes + fields[f].offset, fields[f].size, fields[f].kind);
    }
    return all;
}

}  // namespace

CaptureProtocolBridge::CaptureProtocolBridge(const std::string& name)
    : frameChannel(bridge_protocol::FrameChannel(name)), poseChannel(bridge_protocol::PoseChannel(name)) {}

ErrorCode CaptureProtocolBridge::Load() {
    if (bridgeLoaded.load()) return Ok;
    // Bound here, on the script thread, so that the search for the graphics library never
    // falls on the render thread's first texture: textures need a loaded bridge.
    static_cast<void>(graphics::Plom());
    if (bridge_sdk::BridgeLoad(1)) {
        bridgeLoaded.store(true);
        return Ok;
    }
    LogError("Failed to load ZAM!");
    bridgeLoaded.store(false);
    deviceBound.store(false);
    return BridgeLoadFailed;
}

ErrorCode CaptureProtocolBridge::Unload() {
    if (!bridgeLoaded.load()) return Ok;
    // Cleared before the library goes, so an operation starting now finds it unloaded.
    bridgeLoaded.store(false);
    deviceBound.store(false);
    bridge_sdk::BridgeUnload();
    return Ok;
}

ErrorCode CaptureProtocolBridge::GraphicsFailure(ErrorCode code) {
    deviceBound.store(false);
    return code;
}

ErrorCode CaptureProtocolBridge::SetGraphics(IUnityInterfaces* unity) {
    if (!bridgeLoaded.load()) {
        LogError("Bridge, Unable to init DX11 Device, bridge was not loaded!");
        return GraphicsFailure(BridgeNotLoaded);
    }
    // Empty function slots count as a missing interface: calling one would crash the game.
    auto* graphics = UnityGetInterface<IUnityGraphics>(unity);
    if (graphics == nullptr || graphics->GetRenderer == nullptr) {
        LogError("Bridge, graphics is null!");
        return GraphicsFailure(GraphicsInterfaceMissing);
    }
    if (graphics->GetRenderer() != kUnityGfxRendererD3D11) {
        LogError("Bridge, Unable to init DX11 Device! device is null");
        return GraphicsFailure(UnsupportedRenderer);
    }
    auto* d3d11 = UnityGetInterface<IUnityGraphicsD3D11>(unity);
    if (d3d11 == nullptr || d3d11->GetDevice == nullptr) {
        LogError("Bridge, IUnityGraphicsD3D11 is null!");
        return GraphicsFailure(GraphicsInterfaceMissing);
    }
    ID3D11Device* device = d3d11->GetDevice();
    if (device == nullptr) {
        LogError("Bridge, ID3D11Device is null!");
        return GraphicsFailure(GraphicsInterfaceMissing);
    }
    if (!bridge_sdk::BridgeSetDirectXDriver(device)) {
        LogError("Bridge, Unable to init DX11 Device!");
        return GraphicsFailure(BridgeDeviceInitFailed);
    }
    deviceBound.store(true);
    return Ok;
}

std::expected<bool, ErrorCode> CaptureProtocolBridge::IsConnected() {
    if (!bridgeLoaded.load()) return std::unexpected(BridgeNotLoaded);
    int32_t active = 0;
    static_assert(sizeof active == schema::kConnectionFlagKey.size);
    if (!BridgeGet(schema::kConnectionFlagKey.key, &active, sizeof active, schema::kConnectionFlagKey.kind)) {
        return std::unexpected(ConnectionStateReadFailed);
    }
    return active == 1;
}

ErrorCode CaptureProtocolBridge::SetApplicationOutput(const ApplicationOutput& output) {
    if (!bridgeLoaded.load()) return BridgeNotLoaded;
    // The application's own texts first, then the engine's.
    bool all = true;
    for (const auto& [key, member] : schema::kApplicationTextKeys) {
        const char* const text = output.*member;
        all &= text != nullptr && SetText(key.key, text, std::strlen(text), key.kind);
    }
    return all ? Ok : ApplicationOutputWriteFailed;
}

ErrorCode CaptureProtocolBridge::SetAudio(const float* samples, uint32_t sampleCount) {
    if (!bridgeLoaded.load()) return BridgeNotLoaded;
    // The exports refuse counts whose byte size does not fit in 32 bits.
    static_assert(sizeof *samples == schema::kAudioSampleSize);
    const bool stored =
        BridgeSet(schema::kAudioKey.key, samples, sampleCount * schema::kAudioSampleSize, schema::kAudioKey.kind);
    return stored ? Ok : AudioWriteFailed;
}

ErrorCode CaptureProtocolBridge::GetRequestedFrame(RequestedFrame& out, std::vector<RequestedCamera>& storage) {
    if (!bridgeLoaded.load()) return BridgeNotLoaded;

    // Names the channel the request's values are read from; always before them.
    if (!SetText(schema::kPoseRequestKey.key, poseChannel.c_str(), poseChannel.size(), schema::kPoseRequestKey.kind)) {
        return RequestedFrameReadFailed;
    }

    int32_t count = 0;
    static_assert(sizeof count == schema::kPoseCameraCountKey.size);
    if (!BridgeGet(schema::kPoseCameraCountKey.key, &count, sizeof count, schema::kPoseCameraCountKey.kind)) {
        return RequestedFrameReadFailed;
    }
    if (count > schema::kMaxRequestedCameras) return RequestedFrameReadFailed;
    const auto cameraCount = static_cast<std::size_t>(std::max(count, 0));
    try {
        poseKeys.Refresh(schema::kPoseBase, count);
    } catch (...) {
        return RequestedFrameReadFailed;
    }

    static_assert(sizeof out.sessionId == schema::kSessionIdKey.size);
    static_assert(sizeof out.targetFrameRate == schema::kTargetFrameRateKey.size);
    static_assert(sizeof out.frameBufferLength == schema::kFrameBufferLengthKey.size);
    bool frameRead = true;
    frameRead &=
        BridgeGet(poseKeys.sessionIdKey.c_str(), &out.sessionId, sizeof out.sessionId, schema::kSessionIdKey.kind);
    frameRead &= BridgeGet(poseKeys.targetFrameRateKey.c_str(), &out.targetFrameRate, sizeof out.targetFrameRate,
                           schema::kTargetFrameRateKey.kind);
    frameRead &= BridgeGet(poseKeys.frameBufferLengthKey.c_str(), &out.frameBufferLength, sizeof out.frameBufferLength,
                           schema::kFrameBufferLengthKey.kind);
    if (!frameRead) return RequestedFrameReadFailed;

    // Grown only now: until here the caller's earlier cameras, and pointers into them,
    // must stay where they are. After this nothing allocates.
    try {
        storage.reserve(cameraCount);
    } catch (...) {
        return RequestedFrameReadFailed;
    }
    // Zeroed entries: fields the application does not send (frameIndex) stay 0.
    storage.clear();
    storage.resize(cameraCount);
    bool camerasRead = true;
    for (std::size_t i = 0; i < cameraCount; ++i) {
        camerasRead &= GetFields(poseKeys.cameraKeys[i], schema::kPoseCameraFields, &storage[i]);
    }
    out.cameras = storage.data();
    out.cameraCount = static_cast<int32_t>(storage.size());
    return camerasRead ? Ok : RequestedFrameReadFailed;
}

ErrorCode CaptureProtocolBridge::SubmitFrame(int32_t sessionId, const std::vector<CameraDesc>& cameras,
                                             const std::string& metadata) {
    if (!bridgeLoaded.load()) return BridgeNotLoaded;
    const auto count = static_cast<int32_t>(cameras.size());
    try {
        frameKeys.Refresh(schema::kFrameBase, count);
    } catch (...) {
        return FrameWriteFailed;
    }

    static_assert(sizeof sessionId == schema::kSessionIdKey.size && sizeof count == schema::kCameraCountKey.size);
    bool headerWritten = true;
    headerWritten &=
        BridgeSet(frameKeys.sessionIdKey.c_str(), &sessionId, sizeof sessionId, schema::kSessionIdKey.kind);
    headerWritten &= BridgeSet(frameKeys.cameraCountKey.c_str(), &count, sizeof count, schema::kCameraCountKey.kind);
    headerWritten &=
        SetText(frameKeys.metadataKey.c_str(), metadata.data(), metadata.size(), schema::kMetadataKey.kind);
    if (!headerWritten) return FrameWriteFailed;

    // The values go to the runtime in place, straight from the queued frame's cameras. The
    // cache may hold keys for more cameras than this frame has.
    bool camerasWritten = true;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        camerasWritten &= SetFields(frameKeys.cameraKeys[i], schema::kFrameCameraFields, &cameras[i]);
    }
    return camerasWritten ? Ok : FrameWriteFailed;
}

ErrorCode CaptureProtocolBridge::SetTexture(uint32_t cameraIndex, const std::shared_ptr<vun::plom::Resource>& resource,
                                            TextureKind kind) {
    if (!bridgeLoaded.load()) return BridgeNotLoaded;
    if (!deviceBound.load()) return GraphicsNotInitialized;
    bridge_protocol::TextureKey key;
    if (!bridge_protocol::FormTextureKey(cameraIndex, kind, key)) return TextureUnavailable;

    // The cast's result owns the buffer for the rest of the call; the downcast needs no
    // owner of its own.
    const graphics::PlomBinding& plom = graphics::Plom();
    const std::shared_ptr<vun::plom::RenderBuffer> renderBuffer = plom.CastRenderBuffer(resource);
    ID3D11Texture2D* texture = plom.Direct3D11TextureOf(renderBuffer.get());
    if (texture == nullptr) return TextureUnavailable;

    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);

    bridge_protocol::TextureRecord record;
    record.nativeTexture = texture;
    record.format = static_cast<int32_t>(desc.Format);
    record.width = renderBuffer->width();
    record.height = renderBuffer->height();
    return BridgeSet(key.c_str(), &record, sizeof record, schema::texture_record::kKind) ? Ok : TextureWriteFailed;
}

ErrorCode CaptureProtocolBridge::Publish() {
    if (!bridgeLoaded.load()) return BridgeNotLoaded;
    return SetText(schema::kPublishKey.key, frameChannel.c_str(), frameChannel.size(), schema::kPublishKey.kind)
               ? Ok
               : PublishFailed;
}
