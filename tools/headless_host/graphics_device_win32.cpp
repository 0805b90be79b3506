// A real Direct3D 11 device: hardware first, then the software rasteriser; fake objects
// only where neither can be made (a machine without a display, as under Wine).
#include <d3d11.h>

#include <cstdio>
#include <map>
#include <vector>

#include "graphics_device.h"

namespace host {
namespace {

// Owns one reference to the device, the context and every texture and view made here. The maps
// lead from the texture pointer a caller holds to the view that a clear needs.
class D3D11GraphicsDevice final : public GraphicsDevice {
public:
    // Takes over the caller's references without adding its own. `driver` is kept as a bare
    // pointer, so its text must outlive the object, as a string literal does.
    D3D11GraphicsDevice(ID3D11Device* device, ID3D11DeviceContext* context, const char* driver)
        : device_(device), context_(context), driver_(driver) {}
    ~D3D11GraphicsDevice() override {
        // Views go before their textures and the device goes last, so nothing is released after
        // the object it was made from.
        for (const auto& entry : colorViews_) entry.second->Release();
        for (const auto& entry : depthViews_) entry.second->Release();
        for (ID3D11Texture2D* texture : textures_) texture->Release();
        context_->Release();
        device_->Release();
    }

    ID3D11Device* device() override { return device_; }
    ID3D11Texture2D* CreateTexture(uint32_t width, uint32_t height, bool depth) override {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = width;
        desc.Height = height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = depth ? kDepthTextureFormat : kColorTextureFormat;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = (depth ? D3D11_BIND_DEPTH_STENCIL : D3D11_BIND_RENDER_TARGET) | D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture2D* texture = nullptr;
        if (FAILED(device_->CreateTexture2D(&desc, nullptr, &texture))) return nullptr;
        // Recorded before the view is made, so that when the view fails and the caller gets null,
        // the destructor still releases the texture.
        textures_.push_back(texture);
        if (depth) {
            // A typeless texture has no format for a view to inherit, so the depth view must name
            // one. The colour texture is typed, and its view can take a null description.
            D3D11_DEPTH_STENCIL_VIEW_DESC view{};
            view.Format = DXGI_FORMAT_D32_FLOAT;
            view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
            ID3D11DepthStencilView* dsv = nullptr;
            if (FAILED(device_->CreateDepthStencilView(texture, &view, &dsv))) return nullptr;
            depthViews_.emplace(texture, dsv);
        } else {
            ID3D11RenderTargetView* rtv = nullptr;
            if (FAILED(device_->CreateRenderTargetView(texture, nullptr, &rtv))) return nullptr;
            colorViews_.emplace(texture, rtv);
        }
        return texture;
    }
    bool Draws() const override { return true; }
    void ClearColor(ID3D11Texture2D* texture, const std::array<uint8_t, 4>& rgba) override {
        const auto it = colorViews_.find(texture);
        // Only colour textures made here are in this map; a depth texture, a foreign one or null
        // is left alone.
        if (it == colorViews_.end()) return;
        // n / 255 converts back to exactly n in an 8-bit unsigned normalised format.
        const float color[4] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
        context_->ClearRenderTargetView(it->second, color);
    }
    void ClearDepth(ID3D11Texture2D* texture, float depth) override {
        const auto it = depthViews_.find(texture);
        // The view's format has no stencil, so only the depth flag is set and the last argument
        // has no effect.
        if (it != depthViews_.end()) context_->ClearDepthStencilView(it->second, D3D11_CLEAR_DEPTH, depth, 0);
    }
    std::string Description() const override { return std::string("Direct3D 11 device (") + driver_ + ")"; }

private:
    ID3D11Device* device_;
    ID3D11DeviceContext* context_;
    const char* driver_;
    std::vector<ID3D11Texture2D*> textures_;
    std::map<ID3D11Texture2D*, ID3D11RenderTargetView*> colorViews_;
    std::map<ID3D11Texture2D*, ID3D11DepthStencilView*> depthViews_;
};

}  // namespace

// Returns the first device that can be made, and writes `note` only when both drivers fail.
std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(std::string& note) {
    const struct {
        D3D_DRIVER_TYPE type;
        const char* name;
    } drivers[] = {{D3D_DRIVER_TYPE_HARDWARE, "hardware"}, {D3D_DRIVER_TYPE_WARP, "software"}};
    // Overwritten by each attempt, so the note reports the software driver's error, not the
    // hardware driver's.
    HRESULT last = S_OK;
    for (const auto& driver : drivers) {
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        last = D3D11CreateDevice(nullptr, driver.type, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device, nullptr,
                                 &context);
        // Both pointers are required because the object's destructor releases both unchecked.
        // Otherwise whichever one was made is released here, before the next driver is tried.
        if (SUCCEEDED(last) && device != nullptr && context != nullptr)
            return std::make_unique<D3D11GraphicsDevice>(device, context, driver.name);
        if (context != nullptr) context->Release();
        if (device != nullptr) device->Release();
    }
    char code[16];
    // The cast matches %lX, which expects an unsigned long. The text is at most 10 characters and
    // a terminator, within the 16 bytes.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(last));
    note = std::string("no Direct3D 11 device could be created (") + code + "): using fake objects";
    return CreateFakeGraphicsDevice();
}

}  // namespace host
