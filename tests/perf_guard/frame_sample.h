// A frame as a game describes it: `cameras` cameras, one binding per camera, 32 bytes of
// metadata, and Direct3D 11 render buffers for every bound texture in the given context.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "d3d11/fake_d3d11.h"
#include "graphics/plom_library.h"
#include "murven_capture.h"

namespace perf {

// Longer than any inline string buffer, so that a copy that is not reused must allocate.
inline constexpr std::string_view kSampleMetadata = R"({"scene":"bench","tick":1234567})";
static_assert(kSampleMetadata.size() == 32);

class SampleFrame {
public:
    SampleFrame(uint32_t cameraCount, vun::plom::ResourceContext* context) : textures_(2 * cameraCount) {
        for (uint32_t i = 0; i < cameraCount; ++i) {
            CameraDesc camera{};
            camera.id = static_cast<int32_t>(0x1000 + i);
            camera.frameIndex = 7;
            camera.width = 1920;
            camera.height = 1080;
            for (int m = 0; m < 16; ++m)
                camera.projectionMatrix[m] = static_cast<float>(m) * 0.5f + static_cast<float>(i);
            camera.nearClipPlane = 0.1f;
            camera.farClipPlane = 1000.0f;
            camera.verticalFov = 60.0f;
            camera.orthographicSize = 5.0f;
            camera.positionLocal[0] = static_cast<float>(i);
            camera.rotationLocal[3] = 1.0f;
            camera.lossyScale[0] = camera.lossyScale[1] = camera.lossyScale[2] = 1.0f;
            cameras_.push_back(camera);

            const uint32_t colorId = 100 + 2 * i;
            const uint32_t depthId = colorId + 1;
            bindings_.push_back({i, colorId, depthId});
            context->resources[colorId] =
                std::make_shared<vun::plom::RenderBufferDX11>(&textures_[2 * i], 1920, 1080, GraphicsFormat{});
            context->resources[depthId] =
                std::make_shared<vun::plom::RenderBufferDX11>(&textures_[2 * i + 1], 1920, 1080, GraphicsFormat{});
        }
        frame_.sessionId = 42;
        frame_.cameras = cameras_.data();
        frame_.cameraCount = static_cast<int32_t>(cameraCount);
        kSampleMetadata.copy(metadata_, kSampleMetadata.size());
        frame_.metadata = metadata_;
        frame_.context = context;
        frame_.bindings = bindings_.data();
        frame_.bindingCount = cameraCount;
    }
    SampleFrame(const SampleFrame&) = delete;
    SampleFrame& operator=(const SampleFrame&) = delete;

    // The next frame of a moving camera: new frame index and pose, new metadata of the
    // same length. The shape (counts, lengths) stays, as it does in a game.
    void Advance() {
        ++tick_;
        for (CameraDesc& camera : cameras_) {
            camera.frameIndex = static_cast<int32_t>(tick_);
            camera.positionLocal[2] = static_cast<float>(tick_ % 1000) * 0.01f;
            camera.rotationLocal[1] = static_cast<float>(tick_ % 360) * 0.001f;
        }
        char* digits = metadata_ + kTickOffset;
        for (uint32_t value = tick_, i = kTickDigits; i-- > 0; value /= 10)
            digits[i] = static_cast<char>('0' + value % 10);
    }

    const RenderFrame& frame() const { return frame_; }
    const std::vector<CameraDesc>& cameras() const { return cameras_; }
    const std::vector<TextureBinding>& bindings() const { return bindings_; }

private:
    std::vector<stand_in::FakeTexture2D> textures_;  // never resized: the render buffers point into it
    std::vector<CameraDesc> cameras_;
    std::vector<TextureBinding> bindings_;
    // Where the seven digits of "tick" lie in the metadata.
    static constexpr std::size_t kTickOffset = kSampleMetadata.find("1234567");
    static constexpr uint32_t kTickDigits = 7;

    char metadata_[kSampleMetadata.size() + 1] = {};
    uint32_t tick_ = 0;
    RenderFrame frame_{};
};

}  // namespace perf
