// Fake device and textures: nothing on this path draws, and the plugin only reads a
// texture's description and passes its pointer on.
#include <vector>

// The fakes are destroyed only through their own type, which the warning cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include "d3d11/fake_d3d11.h"
#pragma GCC diagnostic pop
#include "graphics_device.h"

namespace host {
namespace {

class FakeGraphicsDevice final : public GraphicsDevice {
public:
    ID3D11Device* device() override { return &device_; }
    ID3D11Texture2D* CreateTexture(uint32_t width, uint32_t height, bool depth) override {
        textures_.push_back(std::make_unique<stand_in::FakeTexture2D>(
            width, height, depth ? DXGI_FORMAT_D32_FLOAT : DXGI_FORMAT_R8G8B8A8_UNORM));
        return textures_.back().get();
    }
    std::string Description() const override { return "fake Direct3D 11 device"; }

private:
    stand_in::FakeDevice device_;
    std::vector<std::unique_ptr<stand_in::FakeTexture2D>> textures_;
};

}  // namespace

std::expected<std::unique_ptr<GraphicsDevice>, std::string> CreateGraphicsDevice() {
    return std::make_unique<FakeGraphicsDevice>();
}

}  // namespace host
