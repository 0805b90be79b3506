// The read-back over the system's Direct3D 11: a copy of the texture into a staging texture
// of the same format, mapped for reading on the device's immediate context. It runs on the
// thread that publishes, the render thread, where the game's textures may be used.
#include <d3d11.h>

#include <cstring>
#include <map>
#include <tuple>

#include "texture_readback.h"

namespace zam_stand_in {
namespace {

// Bytes per pixel of the formats a game's colour and depth textures come in; 0 for the rest.
UINT BytesPerPixel(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        case DXGI_FORMAT_R10G10B10A2_UNORM:
        case DXGI_FORMAT_R32_TYPELESS:
        case DXGI_FORMAT_R32_FLOAT:
        case DXGI_FORMAT_D32_FLOAT:
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_D24_UNORM_S8_UINT: return 4;
        case DXGI_FORMAT_R16_TYPELESS:
        case DXGI_FORMAT_R16_UNORM:
        case DXGI_FORMAT_D16_UNORM: return 2;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
        case DXGI_FORMAT_R32G8X24_TYPELESS:
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT: return 8;
        case DXGI_FORMAT_R32G32B32A32_FLOAT: return 16;
        default: return 0;
    }
}

}  // namespace

struct TextureReadback::State {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    // By format and size: 1x1 for a one-pixel copy, the texture's size for a whole one.
    std::map<std::tuple<DXGI_FORMAT, UINT, UINT>, ID3D11Texture2D*> staging;

    void Release() {
        for (auto& entry : staging) entry.second->Release();
        staging.clear();
        if (context != nullptr) context->Release();
        context = nullptr;
    }

    ID3D11Texture2D* Staging(const D3D11_TEXTURE2D_DESC& source, UINT width, UINT height) {
        const auto key = std::make_tuple(source.Format, width, height);
        if (const auto it = staging.find(key); it != staging.end()) return it->second;
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = width;
        desc.Height = height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = source.Format;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* texture = nullptr;
        if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture)) || texture == nullptr) return nullptr;
        staging.emplace(key, texture);
        return texture;
    }
};

TextureReadback::TextureReadback() : state_(std::make_unique<State>()) {}

TextureReadback::~TextureReadback() {
    // Deliberately not released: see the declaration.
    (void)state_.release();
}

void TextureReadback::SetDevice(void* device) {
    auto* d3d = static_cast<ID3D11Device*>(device);
    if (d3d == state_->device) return;
    state_->Release();
    state_->device = d3d;
}

void TextureReadback::Release() {
    state_->Release();
    state_->device = nullptr;
}

void TextureReadback::Read(void* texturePointer, ZamStandInPixel& out) {
    auto* texture = static_cast<ID3D11Texture2D*>(texturePointer);
    State& s = *state_;
    if (s.device == nullptr) {
        out.status = ZamStandInPixelNoDevice;
        return;
    }
    ID3D11Device* owner = nullptr;
    texture->GetDevice(&owner);
    if (owner != nullptr) owner->Release();
    if (owner != s.device) {
        out.status = ZamStandInPixelOtherDevice;
        return;
    }
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    out.textureFormat = static_cast<int32_t>(desc.Format);
    out.textureWidth = static_cast<int32_t>(desc.Width);
    out.textureHeight = static_cast<int32_t>(desc.Height);
    const UINT bytes = BytesPerPixel(desc.Format);
    if (bytes == 0 || desc.SampleDesc.Count != 1 || desc.Width == 0 || desc.Height == 0) {
        out.status = ZamStandInPixelUnreadableFormat;
        return;
    }
    if (s.context == nullptr) s.device->GetImmediateContext(&s.context);
    // Direct3D copies a depth-stencil resource only whole; anything else is copied as the
    // one pixel wanted.
    const bool whole = (desc.BindFlags & D3D11_BIND_DEPTH_STENCIL) != 0;
    ID3D11Texture2D* staging =
        s.context != nullptr ? s.Staging(desc, whole ? desc.Width : 1, whole ? desc.Height : 1) : nullptr;
    if (staging == nullptr) {
        out.status = ZamStandInPixelCopyFailed;
        return;
    }
    const UINT x = desc.Width / 2;
    const UINT y = desc.Height / 2;
    const D3D11_BOX box{x, y, 0, x + 1, y + 1, 1};
    s.context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, 0, whole ? nullptr : &box);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(s.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)) || mapped.pData == nullptr) {
        out.status = ZamStandInPixelCopyFailed;
        return;
    }
    const auto* row = static_cast<const unsigned char*>(mapped.pData) + (whole ? y * mapped.RowPitch : 0);
    std::memcpy(out.bytes, row + (whole ? x * bytes : 0), bytes);
    out.size = bytes;
    s.context->Unmap(staging, 0);
    out.status = ZamStandInPixelRead;
}

}  // namespace zam_stand_in
