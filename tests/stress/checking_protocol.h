// A protocol that wraps a real one (the mock or the bridge): the render thread's three
// operations pass through the RenderChecker, which may also fail a SubmitFrame before it
// reaches the real protocol; the script thread's operations go straight through.
#pragma once

#include <memory>
#include <utility>

#include "capture_protocol/capture_protocol.h"
#include "stress/render_checker.h"

namespace stress {

class CheckingProtocol final : public CaptureProtocol {
public:
    CheckingProtocol(std::unique_ptr<CaptureProtocol> inner, RenderChecker& checker)
        : inner_(std::move(inner)), checker_(checker) {}

    ErrorCode Load() override { return inner_->Load(); }
    ErrorCode Unload() override { return inner_->Unload(); }
    ErrorCode SetGraphics(IUnityInterfaces* unity) override { return inner_->SetGraphics(unity); }
    std::expected<bool, ErrorCode> IsConnected() override { return inner_->IsConnected(); }
    ErrorCode SetApplicationOutput(const ApplicationOutput& output) override {
        return inner_->SetApplicationOutput(output);
    }
    ErrorCode SetAudio(const float* samples, uint32_t sampleCount) override {
        return inner_->SetAudio(samples, sampleCount);
    }
    ErrorCode GetRequestedFrame(RequestedFrame& out, std::vector<RequestedCamera>& storage) override {
        return inner_->GetRequestedFrame(out, storage);
    }

    ErrorCode SubmitFrame(int32_t sessionId, const std::vector<CameraDesc>& cameras,
                          const std::string& metadata) override {
        checker_.Offered(sessionId, cameras, metadata);
        const ErrorCode result =
            checker_.InjectFault() ? FrameWriteFailed : inner_->SubmitFrame(sessionId, cameras, metadata);
        checker_.SubmitResult(sessionId, result);
        return result;
    }
    ErrorCode SetTexture(uint32_t cameraIndex, const std::shared_ptr<vun::plom::Resource>& resource,
                         TextureKind kind) override {
        checker_.Texture(cameraIndex, resource.get(), kind);
        return inner_->SetTexture(cameraIndex, resource, kind);
    }
    ErrorCode Publish() override {
        checker_.Published();
        return inner_->Publish();
    }

private:
    std::unique_ptr<CaptureProtocol> inner_;
    RenderChecker& checker_;
};

}  // namespace stress
