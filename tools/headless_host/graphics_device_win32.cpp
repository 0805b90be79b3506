// A real Direct3D 11 device: hardware first, then the software rasteriser; fake objects
// only where neither can be made (a machine without a display, as under Wine).
#include <d3d11.h>

#include <cstdio>
#include <vector>

#include "graphics_device.h"

namespace host {
namespace {

class D3D11GraphicsDevice final : public GraphicsDevice {
public:
    D3D11GraphicsDevice(ID3D11Device* device, const char* driver) : device_(device), driver_(driver) {}
    ~D3D11GraphicsDevice() override {
        for (ID3D11Texture2D* texture : textures_) texture->Release();
        device_->Release();
    }

    ID3D11Device* device() override { return device_; }
    ID3D11Texture2D* CreateTexture(uint32_t width, uint32_t height, bool depth) override {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = width;
        desc.Height = height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = depth ? DXGI_FORMAT_D32_FLOAT : DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = depth ? D3D11_BIND_DEPTH_STENCIL : (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        ID3D11Texture2D* texture = nullptr;
        if (FAILED(device_->CreateTexture2D(&desc, nullptr, &texture))) return nullptr;
        textures_.push_back(texture);
        return texture;
    }
    std::string Description() const override { return std::string("Direct3D 11 device (") + driver_ + ")"; }

private:
    ID3D11Device* device_;
    const char* driver_;
    std::vector<ID3D11Texture2D*> textures_;
};

}  // namespace

std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(std::string& note) {
    const struct {
        D3D_DRIVER_TYPE type;
        const char* name;
    } drivers[] = {{D3D_DRIVER_TYPE_HARDWARE, "hardware"}, {D3D_DRIVER_TYPE_WARP, "software"}};
    HRESULT last = S_OK;
    for (const auto& driver : drivers) {
        ID3D11Device* device = nullptr;
        last = D3D11CreateDevice(nullptr, driver.type, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device, nullptr,
                                 nullptr);
        if (SUCCEEDED(last) && device != nullptr)
            return std::make_unique<D3D11GraphicsDevice>(device, driver.name);
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(last));
    note = std::string("no Direct3D 11 device could be created (") + code + "): using fake objects";
    return CreateFakeGraphicsDevice();
}

}  // namespace host
