// A fake Direct3D 11 device and texture with reference counts. They implement the portable
// declarations, or on Windows the system's interfaces.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/d3d11.h"

#if defined(_WIN32)
#  include "fake_d3d11_win32.h"
#else
namespace stand_in {
using RefCount = uint32_t;
using ResourceDimension = int32_t;
using DeviceStubs = ID3D11Device;
}  // namespace stand_in
#endif

#if defined(_WIN32) && defined(__GNUC__)
// The system's COM interfaces have public non-virtual destructors; COM objects are
// released, never deleted through an interface pointer.
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace stand_in {

template <typename Interface>
class FakeUnknown : public Interface {
public:
    virtual ~FakeUnknown() = default;
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return static_cast<HRESULT>(0x80004002u);  // E_NOINTERFACE
    }
    RefCount AddRef() override { return ++references; }
    RefCount Release() override { return --references; }

    std::atomic<uint32_t> references{1};
};

class FakeDevice final : public FakeUnknown<DeviceStubs> {};

class FakeTexture2D final : public FakeUnknown<ID3D11Texture2D> {
public:
    explicit FakeTexture2D(UINT width = 64, UINT height = 64, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) {
        desc.Width = width;
        desc.Height = height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = format;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
    }
    void GetDevice(ID3D11Device** device) override {
        if (device != nullptr) *device = nullptr;
    }
    HRESULT GetPrivateData(REFIID, UINT*, void*) override { return -1; }
    HRESULT SetPrivateData(REFIID, UINT, const void*) override { return -1; }
    HRESULT SetPrivateDataInterface(REFIID, const IUnknown*) override { return -1; }
    void GetType(ResourceDimension* dimension) override {
        if (dimension != nullptr) *dimension = static_cast<ResourceDimension>(3);  // a 2D texture
    }
    void SetEvictionPriority(UINT) override {}
    UINT GetEvictionPriority() override { return 0; }
    void GetDesc(D3D11_TEXTURE2D_DESC* out) override {
        ++getDescCalls;
        if (out != nullptr) *out = desc;
    }

    D3D11_TEXTURE2D_DESC desc{};
    std::atomic<int> getDescCalls{0};
};

}  // namespace stand_in

#if defined(_WIN32) && defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif
