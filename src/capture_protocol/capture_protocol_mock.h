// A protocol that needs no companion application: once loaded it accepts everything and
// answers requests from three canned cameras.
#pragma once

#include <array>
#include <atomic>

#include "capture_protocol/capture_protocol.h"

class CaptureProtocolMock final : public CaptureProtocol {
public:
    ErrorCode Load() override;
    ErrorCode Unload() override;
    ErrorCode SetGraphics(IUnityInterfaces* unity) override;
    std::expected<bool, ErrorCode> IsConnected() override;
    ErrorCode SetApplicationOutput(const ApplicationOutput& output) override;
    ErrorCode SetAudio(const float* samples, uint32_t sampleCount) override;
    ErrorCode GetRequestedFrame(RequestedFrame& out, std::vector<RequestedCamera>& storage) override;
    ErrorCode SubmitFrame(int32_t sessionId, const std::vector<CameraDesc>& cameras,
                          const std::string& metadata) override;
    ErrorCode SetTexture(uint32_t cameraIndex, const std::shared_ptr<vun::plom::Resource>& resource,
                         TextureKind kind) override;
    ErrorCode Publish() override;

private:
    ErrorCode LoadedOr(ErrorCode ok) const { return loaded.load() ? ok : MockNotLoaded; }

    std::atomic<bool> loaded{false};
};

// The cameras the mock reports as requested.
extern const std::array<RequestedCamera, 3> mockCameras;
