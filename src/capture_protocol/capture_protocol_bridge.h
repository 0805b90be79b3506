// The protocol that talks to the companion application through its bridge runtime: every
// value is a key of the runtime's store, written or read through bridge_sdk.
//
// Operations that make several writes or reads make all of them even after one fails and
// report one code for the whole. The two flags are the only state both threads touch;
// each key cache belongs to one operation on one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "capture_protocol/bridge_key_cache.h"
#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/capture_protocol.h"

class CaptureProtocolBridge final : public CaptureProtocol {
public:
    // The most cameras GetRequestedFrame accepts from the application (see the schema).
    static constexpr int32_t kMaxRequestedCameras = bridge_protocol::schema::kMaxRequestedCameras;

    // Calls nothing in the bridge runtime; the object starts unloaded. Throws only for
    // want of memory.
    explicit CaptureProtocolBridge(const std::string& sourceName);

    ErrorCode Load() override;
    ErrorCode Unload() override;
    // A null registry is treated as one without the graphics interface.
    ErrorCode SetGraphics(IUnityInterfaces* unity) override;
    std::expected<bool, ErrorCode> IsConnected() override;
    // A null text is not written and fails the call; the other texts are still written.
    ErrorCode SetApplicationOutput(const ApplicationOutput& output) override;
    // Refuses, writing nothing, a count of 2^30 or more (its byte size does not fit in
    // 32 bits) and null samples with a non-zero count.
    ErrorCode SetAudio(const float* samples, uint32_t sampleCount) override;
    ErrorCode GetRequestedFrame(RequestedFrame& out, std::vector<RequestedCamera>& storage) override;
    ErrorCode SubmitFrame(int32_t sessionId, const std::vector<CameraDesc>& cameras,
                          const std::string& metadata) override;
    // A kind other than Color or Depth gives TextureUnavailable and writes nothing.
    ErrorCode SetTexture(uint32_t cameraIndex, const std::shared_ptr<vun::plom::Resource>& resource,
                         TextureKind kind) override;
    ErrorCode Publish() override;

    // For tests and diagnostics.
    bool IsBridgeLoaded() const { return bridgeLoaded.load(); }
    bool IsDeviceBound() const { return deviceBound.load(); }
    const bridge_protocol::PoseKeyCache& PoseKeys() const { return poseKeys; }
    const bridge_protocol::FrameKeyCache& FrameKeys() const { return frameKeys; }

private:
    ErrorCode GraphicsFailure(ErrorCode code);

    const std::string frameChannel;  // this source's frame channel, published to
    const std::string poseChannel;   // this source's pose channel, requested from
    std::atomic<bool> bridgeLoaded{false};
    std::atomic<bool> deviceBound{false};
    bridge_protocol::PoseKeyCache poseKeys;    // GetRequestedFrame only (script thread)
    bridge_protocol::FrameKeyCache frameKeys;  // SubmitFrame only (render thread)
};
