// The machine as the OpenGL to Direct3D 11 texture sharing sees it: the current OpenGL
// context and the few OpenGL 1.1 calls every context exports, WGL's entry point lookup,
// a hidden Win32 window with its class, and the Direct3D 11 objects it creates and
// releases. All of it is one table of plain function pointers, so that a test can replace
// the whole machine at once. The Windows build's table forwards to the real calls. The
// table of other systems reports that no OpenGL context is current, so the sharing never
// gets past its first check there.
//
// Windows, devices, contexts and COM objects cross the table as opaque pointers: only the
// table's implementation knows their real types.
#pragma once

#include <cstdint>

#include "platform/d3d11.h"

// Calling convention of OpenGL and WGL entry points (APIENTRY).
#if defined(_WIN32)
#  define MURVEN_GL_APIENTRY __stdcall
#else
#  define MURVEN_GL_APIENTRY
#endif

namespace platform {

using GLenum = uint32_t;
using GLuint = uint32_t;
using GLint = int32_t;
using GLsizei = int32_t;
using GLbitfield = uint32_t;

using WindowHandle = struct OpaqueWindow*;
using DeviceContextHandle = struct OpaqueDeviceContext*;  // ID3D11DeviceContext
using SwapChainHandle = struct OpaqueSwapChain*;          // IDXGISwapChain

// The arguments of D3D11CreateDeviceAndSwapChain, with the swap chain description
// flattened. The default adapter and no software module are implied.
struct SharingDeviceRequest {
    uint32_t driverType;  // D3D_DRIVER_TYPE
    uint32_t creationFlags;
    const uint32_t* featureLevels;  // D3D_FEATURE_LEVEL values, most wanted first
    uint32_t featureLevelCount;
    uint32_t sdkVersion;
    uint32_t bufferWidth;
    uint32_t bufferHeight;
    uint32_t bufferFormat;  // DXGI_FORMAT
    uint32_t sampleCount;
    uint32_t sampleQuality;
    uint32_t bufferUsage;  // DXGI_USAGE
    uint32_t bufferCount;
    WindowHandle outputWindow;
    bool windowed;
    uint32_t swapEffect;  // DXGI_SWAP_EFFECT
    uint32_t swapChainFlags;
};

// What D3D11CreateDeviceAndSwapChain hands back; each holds one reference.
struct SharingDevice {
    ID3D11Device* device;
    DeviceContextHandle context;
    SwapChainHandle swapChain;
};

struct GLShareSystem {
    // wglGetCurrentContext: null when the calling thread has no OpenGL context current.
    void* (*currentContext)();
    // wglGetProcAddress: null for an entry point the context does not offer.
    void* (*getProcAddress)(const char* name);
    void (*getIntegerv)(GLenum name, GLint* value);
    GLenum (*getError)();
    void (*genTextures)(GLsizei count, GLuint* names);
    void (*deleteTextures)(GLsizei count, const GLuint* names);
    void (*bindTexture)(GLenum target, GLuint name);

    // GetModuleHandleA(nullptr): the process's executable.
    void* (*executableModule)();
    // RegisterClassExA with the default window procedure: false when it fails, for
    // example because the class exists already.
    bool (*registerWindowClass)(const char* className, uint32_t style, void* module);
    // UnregisterClassA.
    bool (*unregisterWindowClass)(const char* className, void* module);
    // CreateWindowExA at the default position and size, without parent or menu; never
    // shown. Null on failure.
    WindowHandle (*createWindow)(const char* className, const char* title, uint32_t exStyle, uint32_t style,
                                 void* module);
    // DestroyWindow.
    bool (*destroyWindow)(WindowHandle window);

    // D3D11CreateDeviceAndSwapChain. On failure `created` holds nulls.
    HRESULT (*createDeviceAndSwapChain)(const SharingDeviceRequest& request, SharingDevice* created);
    // ID3D11Device::CreateTexture2D without initial data.
    HRESULT (*createTexture2D)(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, ID3D11Texture2D** texture);
    // IUnknown::QueryInterface on any of the objects above.
    HRESULT (*queryInterface)(void* object, const GUID& iid, void** result);
    // IDXGIResource::GetSharedHandle on what a query for IDXGIResource returned.
    HRESULT (*getSharedHandle)(void* dxgiResource, void** handle);
    // IUnknown::Release on a device, context, swap chain, texture or DXGI resource.
    void (*release)(void* object);

    // OutputDebugStringA.
    void (*writeDebugOutput)(const char* text);
};

// The table for the operating system the plugin was built for.
const GLShareSystem& NativeGLShareSystem();

}  // namespace platform
