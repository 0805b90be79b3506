// Minimal Direct3D 11 declarations for builds without the system header.
#pragma once

#include <cstdint>

using HRESULT = int32_t;
using UINT = uint32_t;
// The fields take 4 + 2 + 2 + 8 = 16 bytes with no padding, the layout Windows gives a GUID.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using REFIID = const GUID&;

// The numbers are those of the system header, because formats also travel as plain integers, as in
// ShareEntry::dxgiFormat.
enum DXGI_FORMAT : int32_t {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

enum D3D11_USAGE : int32_t { D3D11_USAGE_DEFAULT = 0 };

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Protected, so no one can delete through an interface pointer: an object goes away through
    // Release. Not virtual, because a virtual destructor would take slots in the table and shift
    // the methods derived interfaces add.
    ~IUnknown() = default;
};

// Declares no device methods; textures are created through the createTexture2D entry of
// GLShareSystem instead.
struct ID3D11Device : IUnknown {
protected:
    ~ID3D11Device() = default;
};

struct ID3D11DeviceChild : IUnknown {
    virtual void GetDevice(ID3D11Device** device) = 0;
    virtual HRESULT GetPrivateData(REFIID guid, UINT* size, void* data) = 0;
    virtual HRESULT SetPrivateData(REFIID guid, UINT size, const void* data) = 0;
    virtual HRESULT SetPrivateDataInterface(REFIID guid, const IUnknown* data) = 0;

protected:
    ~ID3D11DeviceChild() = default;
};

struct ID3D11Resource : ID3D11DeviceChild {
    virtual void GetType(int32_t* dimension) = 0;
    virtual void SetEvictionPriority(UINT priority) = 0;
    virtual UINT GetEvictionPriority() = 0;

protected:
    ~ID3D11Resource() = default;
};

// GetDesc lands in slot 10, after 3 slots of IUnknown, 4 of ID3D11DeviceChild and 3 of
// ID3D11Resource. Adding or reordering a method in a base moves it.
struct ID3D11Texture2D : ID3D11Resource {
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;

protected:
    ~ID3D11Texture2D() = default;
};
