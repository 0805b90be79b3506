// Fake device and textures: nothing on this path draws, and the plugin only reads a
// texture's description and passes its pointer on.
#include <vector>

#include "d3d11/fake_d3d11.h"
#include "graphics_device.h"

namespace host {
namespace {

class FakeGraphicsDevice final : public GraphicsDevice {
public:
    ID3D11Device* device() override { return &device_; }
    ID3D11Texture2D* CreateTexture(uint32_t width, uint32_t height, bool depth) override {
        textures_.push_back(std::make_unique<stand_in::FakeTexture2D>(
            width, height, depth ? kDepthTextureFormat : kColorTextureFormat));
        return textures_.back().get();
    }
    bool Draws() const override { return false; }
    void ClearColor(ID3D11Texture2D*, const std::array<uint8_t, 4>&) override {}
    void ClearDepth(ID3D11Texture2D*, float) override {}
    std::string Description() const override { return "fake Direct3D 11 device"; }

private:
    stand_in::FakeDevice device_;
    std::vector<std::unique_ptr<stand_in::FakeTexture2D>> textures_;
};

}  // namespace

std::unique_ptr<GraphicsDevice> CreateFakeGraphicsDevice() { return std::make_unique<FakeGraphicsDevice>(); }

}  // namespace host
