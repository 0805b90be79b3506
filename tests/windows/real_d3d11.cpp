/*
 * Gives tests a hardware Direct3D 11 device and simple textures on it. A failed creation does not
 * throw: it leaves the device null and the reason in failure_, and MakeTexture then returns null.
 * The caller releases the textures.
 */
#include "real_d3d11.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace windows_test {
namespace {

std::string Hex(HRESULT result) {
    char text[16];
    // E_FAIL gives 0x80004005: ten characters and the terminator, within the 16.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

}  // namespace

RealD3D11::RealD3D11() {
    // With only 11_0 requested, weaker hardware fails instead of yielding a lower level.
    const D3D_FEATURE_LEVEL wanted[] = {D3D_FEATURE_LEVEL_11_0};
    D3D_FEATURE_LEVEL level{};
    const HRESULT result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, wanted, 1,
                                             D3D11_SDK_VERSION, &device_, &level, &context_);
    if (FAILED(result) || device_ == nullptr) {
        device_ = nullptr;
        failure_ = "D3D11CreateDevice returned " + Hex(result);
    }
}

RealD3D11::~RealD3D11() {
    if (context_ != nullptr) context_->Release();
    if (device_ != nullptr) device_->Release();
}

ID3D11Texture2D* RealD3D11::MakeTexture(UINT width, UINT height, DXGI_FORMAT format, UINT bindFlags,
                                        const D3D11_SUBRESOURCE_DATA* initial) const {
    if (device_ == nullptr) return nullptr;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device_->CreateTexture2D(&desc, initial, &texture))) return nullptr;
    return texture;
}

bool RealD3D11::Required() {
    const char* value = std::getenv("MURVEN_REQUIRE_D3D11");
    // Only the exact text 1 counts; "true" does not.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Release returns the count left: from 2, AddRef makes 3 and Release answers 2.
unsigned long ReferenceCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

}  // namespace windows_test
