/*
 * Answers the protocol's calls in-process from one atomic flag and a constant table of three
 * cameras. Load sets the flag and Unload clears it; the other methods consult it and report
 * MockNotLoaded while it is clear. Submitted frames, textures and audio are dropped, so nothing
 * passed in affects a later requested frame.
 */
#include "capture_protocol/capture_protocol_mock.h"

namespace {

// The far plane is fixed at 10, so m10 and m11 must agree with nearClip: m10 = -(10 + n) / (10 -
// n) and m11 = -20n / (10 - n). For n = 4 that gives -14/6 = -2.33 and -80/6 = -13.33.
constexpr RequestedCamera MockCamera(uint32_t id, float m10, float m11, float nearClip, std::array<float, 3> position,
                                     std::array<float, 4> rotation) {
    return RequestedCamera{
        .id = static_cast<int32_t>(id),
        .frameIndex = 0,
        .width = 1024,
        .height = 1024,
        .projectionType = 0,
        .projectionMatrix = {5.46f, 0, 0, 0, 0, 2.14f, 0, 0, 0, 0, m10, m11, 0, 0, -1, 0},
        .nearClipPlane = nearClip,
        .farClipPlane = 10,
        .verticalFov = 50,
        .orthographicSize = 5,
        .positionLocal = {position[0], position[1], position[2]},
        .rotationLocal = {rotation[0], rotation[1], rotation[2], rotation[3]},
        .depthEncodingType = 0,
    };
}

}  // namespace

// Ids with the top bit set turn negative in the signed id field: 0x8705C348 becomes -2029665464.
const std::array<RequestedCamera, 3> mockCameras = {
    MockCamera(0x8705C348u, -2.33f, -13.33f, 4.0f, {5.0f, 5.59f, -5.86f}, {0.16f, -0.38f, 0.07f, 0.91f}),
    MockCamera(0x5C326839u, -2.33f, -13.33f, 4.0f, {-0.22f, 5.35f, -7.74f}, {0.17f, 0.0f, 0.0f, 0.98f}),
    MockCamera(0xC0F9AEA3u, -2.25f, -12.52f, 3.85f, {-5.47f, 5.57f, -5.71f}, {0.16f, 0.38f, -0.07f, 0.91f}),
};

ErrorCode CaptureProtocolMock::Load() {
    loaded.store(true);
    return Ok;
}

ErrorCode CaptureProtocolMock::Unload() {
    loaded.store(false);
    return Ok;
}

ErrorCode CaptureProtocolMock::SetGraphics(IUnityInterfaces*) { return LoadedOr(Ok); }

std::expected<bool, ErrorCode> CaptureProtocolMock::IsConnected() {
    if (!loaded.load()) return std::unexpected(MockNotLoaded);
    return true;
}

// As the bridge: a missing text cannot be written, and says so.
ErrorCode CaptureProtocolMock::SetApplicationOutput(const ApplicationOutput& output) {
    const bool all = output.applicationName != nullptr && output.applicationVersion != nullptr &&
                     output.engineName != nullptr && output.engineVersion != nullptr && output.graphicsApi != nullptr &&
                     output.sdkId != nullptr && output.sdkVersion != nullptr;
    // The load check wins: an unloaded mock reports MockNotLoaded even when a text is missing.
    return LoadedOr(all ? Ok : ApplicationOutputWriteFailed);
}

ErrorCode CaptureProtocolMock::SetAudio(const float*, uint32_t) { return LoadedOr(Ok); }

ErrorCode CaptureProtocolMock::GetRequestedFrame(RequestedFrame& out, std::vector<RequestedCamera>& storage) {
    if (!loaded.load()) return MockNotLoaded;
    storage.assign(mockCameras.begin(), mockCameras.end());
    out.sessionId = 0;
    out.targetFrameRate = 60;
    out.frameBufferLength = 0;
    // Points into the caller's vector, so the frame's cameras stay valid only until storage is
    // resized or destroyed.
    out.cameras = storage.data();
    out.cameraCount = static_cast<int32_t>(storage.size());
    return Ok;
}

ErrorCode CaptureProtocolMock::SubmitFrame(int32_t, const std::vector<CameraDesc>&, const std::string&) {
    return LoadedOr(Ok);
}

ErrorCode CaptureProtocolMock::SetTexture(uint32_t, const std::shared_ptr<vun::plom::Resource>&, TextureKind) {
    return LoadedOr(Ok);
}

ErrorCode CaptureProtocolMock::Publish() { return LoadedOr(Ok); }
