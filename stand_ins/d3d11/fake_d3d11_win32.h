// What the fakes need beyond the portable declarations when they implement the system's
// own Direct3D 11 interfaces: the system's reference-count and resource-dimension types,
// and a device whose every operation but the IUnknown ones fails with E_NOTIMPL. Code under
// test hands a device on and never asks it for anything.
#pragma once

#include <cstdint>

#include "platform/d3d11.h"

#if defined(__GNUC__)
// The system's COM interfaces have public non-virtual destructors; COM objects are
// released, never deleted through an interface pointer.
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace stand_in {

using RefCount = ULONG;
using ResourceDimension = D3D11_RESOURCE_DIMENSION;

// Overrides the device's own methods but not QueryInterface, AddRef and Release, so it stays
// abstract until FakeUnknown is layered over it to make FakeDevice. The stubs keep no state and
// ignore their arguments, which is why the parameters have no names. A failing stub leaves its
// output parameters unwritten, so callers must test the HRESULT before they read a result. Methods
// whose return type cannot carry an error answer with a fixed value or do nothing.
struct DeviceStubs : ID3D11Device {
    // The literal has its top bit set and does not fit a positive HRESULT. The cast makes it
    // -2147467263, and being negative is what FAILED tests for.
    static constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001u);  // E_NOTIMPL

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Buffer**) override {
        return kNotImplemented;
    }
    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture1D**) override {
        return kNotImplemented;
    }
    // The output pointer is not set to null: a caller that left it uninitialised must not test it
    // in place of the HRESULT. TextureReadback's staging helper starts from null and checks both,
    // so it would cache nothing.
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D**) override {
        return kNotImplemented;
    }
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture3D**) override {
        return kNotImplemented;
    }
    HRESULT CreateShaderResourceView(ID3D11Resource*, const D3D11_SHADER_RESOURCE_VIEW_DESC*,
                                     ID3D11ShaderResourceView**) override {
        return kNotImplemented;
    }
    HRESULT CreateUnorderedAccessView(ID3D11Resource*, const D3D11_UNORDERED_ACCESS_VIEW_DESC*,
                                      ID3D11UnorderedAccessView**) override {
        return kNotImplemented;
    }
    HRESULT CreateRenderTargetView(ID3D11Resource*, const D3D11_RENDER_TARGET_VIEW_DESC*,
                                   ID3D11RenderTargetView**) override {
        return kNotImplemented;
    }
    HRESULT CreateDepthStencilView(ID3D11Resource*, const D3D11_DEPTH_STENCIL_VIEW_DESC*,
                                   ID3D11DepthStencilView**) override {
        return kNotImplemented;
    }
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC*, UINT, const void*, SIZE_T,
                              ID3D11InputLayout**) override {
        return kNotImplemented;
    }
    // The bytecode is never looked at: valid, malformed and null input all get the same answer,
    // here and in the other shader stubs.
    HRESULT CreateVertexShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11VertexShader**) override {
        return kNotImplemented;
    }
    HRESULT CreateGeometryShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11GeometryShader**) override {
        return kNotImplemented;
    }
    HRESULT CreateGeometryShaderWithStreamOutput(const void*, SIZE_T, const D3D11_SO_DECLARATION_ENTRY*, UINT,
                                                 const UINT*, UINT, UINT, ID3D11ClassLinkage*,
                                                 ID3D11GeometryShader**) override {
        return kNotImplemented;
    }
    HRESULT CreatePixelShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11PixelShader**) override {
        return kNotImplemented;
    }
    HRESULT CreateHullShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11HullShader**) override {
        return kNotImplemented;
    }
    HRESULT CreateDomainShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11DomainShader**) override {
        return kNotImplemented;
    }
    HRESULT CreateComputeShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11ComputeShader**) override {
        return kNotImplemented;
    }
    HRESULT CreateClassLinkage(ID3D11ClassLinkage**) override { return kNotImplemented; }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC*, ID3D11BlendState**) override { return kNotImplemented; }
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC*, ID3D11DepthStencilState**) override {
        return kNotImplemented;
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC*, ID3D11RasterizerState**) override {
        return kNotImplemented;
    }
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC*, ID3D11SamplerState**) override { return kNotImplemented; }
    HRESULT CreateQuery(const D3D11_QUERY_DESC*, ID3D11Query**) override { return kNotImplemented; }
    HRESULT CreatePredicate(const D3D11_QUERY_DESC*, ID3D11Predicate**) override { return kNotImplemented; }
    HRESULT CreateCounter(const D3D11_COUNTER_DESC*, ID3D11Counter**) override { return kNotImplemented; }
    // Unlike GetImmediateContext below, this has a result code to fail with, so it leaves the
    // context pointer as it was.
    HRESULT CreateDeferredContext(UINT, ID3D11DeviceContext**) override { return kNotImplemented; }
    HRESULT OpenSharedResource(HANDLE, REFIID, void**) override { return kNotImplemented; }
    // The support flags are not written, so a caller that skips the HRESULT would read its own
    // initial value as the answer.
    HRESULT CheckFormatSupport(DXGI_FORMAT, UINT*) override { return kNotImplemented; }
    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT, UINT, UINT*) override { return kNotImplemented; }
    // With no return value there is no way to signal failure: the struct keeps what the caller put
    // in it, and one that was not initialised stays so.
    void CheckCounterInfo(D3D11_COUNTER_INFO*) override {}
    HRESULT CheckCounter(const D3D11_COUNTER_DESC*, D3D11_COUNTER_TYPE*, UINT*, LPSTR, UINT*, LPSTR, UINT*, LPSTR,
                         UINT*) override {
        return kNotImplemented;
    }
    // The feature struct is left untouched, so one that was zeroed beforehand still reads as
    // having no optional features.
    HRESULT CheckFeatureSupport(D3D11_FEATURE, void*, UINT) override { return kNotImplemented; }
    HRESULT GetPrivateData(REFGUID, UINT*, void*) override { return kNotImplemented; }
    // Nothing is stored, which agrees with GetPrivateData failing for each GUID.
    HRESULT SetPrivateData(REFGUID, UINT, const void*) override { return kNotImplemented; }
    // The interface is neither kept nor given an extra reference, so the caller's count stays
    // balanced.
    HRESULT SetPrivateDataInterface(REFGUID, const IUnknown*) override { return kNotImplemented; }
    // The return type has no error value, so a valid level is reported even though nothing can be
    // created on this device.
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return D3D_FEATURE_LEVEL_11_0; }
    // Zero means that no creation flag was set, so the device does not claim to be a debug or
    // single-threaded one.
    UINT GetCreationFlags() override { return 0; }
    // Zero is S_OK, meaning the device is still present. Returning kNotImplemented here would look
    // like a lost device to code that checks for removal.
    HRESULT GetDeviceRemovedReason() override { return 0; }
    // Null is the only failure signal this method has, so it must be written, or the caller would
    // go on with a stale pointer. TextureReadback::Read turns a null context into
    // ZamStandInPixelCopyFailed without asking for a staging texture.
    void GetImmediateContext(ID3D11DeviceContext** context) override {
        if (context != nullptr) *context = nullptr;
    }
    HRESULT SetExceptionMode(UINT) override { return kNotImplemented; }
    // Zero is consistent with SetExceptionMode refusing each request: no mode is ever in force.
    UINT GetExceptionMode() override { return 0; }
};

}  // namespace stand_in

#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif
