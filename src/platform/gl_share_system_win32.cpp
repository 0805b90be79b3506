// The texture sharing's table on Windows: WGL and the OpenGL 1.1 calls of opengl32, a
// window class and a hidden window of user32, and Direct3D 11 devices and textures.
#include <windows.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>

#include "platform/d3d11.h"
#include "platform/gl_share_system.h"
#include "platform/os.h"

namespace platform {
namespace {

void* CurrentContext() { return wglGetCurrentContext(); }

void* ProcAddress(const char* name) {
    // Held as a signed integer so that an answer of -1 compares as -1 and not as the highest
    // address. One range test then covers -1, null and 1 to 3.
    const auto address = reinterpret_cast<intptr_t>(wglGetProcAddress(name));
    // Some drivers answer 1, 2, 3 or -1 instead of null for a name they do not offer.
    if (address >= -1 && address <= 3) return nullptr;
    return reinterpret_cast<void*>(address);
}

// The OpenGL functions are wrapped because they are __stdcall, while the table's pointers use the
// default convention; on 32-bit x86 the two are not interchangeable. They act on the context
// current on the calling thread.
void GetIntegerv(GLenum name, GLint* value) { glGetIntegerv(name, value); }
GLenum GetError() { return glGetError(); }
void GenTextures(GLsizei count, GLuint* names) { glGenTextures(count, names); }
void DeleteTextures(GLsizei count, const GLuint* names) { glDeleteTextures(count, names); }
void BindTexture(GLenum target, GLuint name) { glBindTexture(target, name); }

// Adds no reference to the module, so there is nothing to give back.
void* ExecutableModule() { return GetModuleHandleA(nullptr); }

// The class is identified by its name together with the module, so creating a window and
// unregistering must pass the same pair.
bool RegisterWindowClass(const char* className, uint32_t style, void* module) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = static_cast<HINSTANCE>(module);
    windowClass.lpszClassName = className;
    return RegisterClassExA(&windowClass) != 0;
}

// Fails while a window of the class still exists, so the window has to be destroyed first.
bool UnregisterWindowClass(const char* className, void* module) {
    return UnregisterClassA(className, static_cast<HINSTANCE>(module)) != 0;
}

WindowHandle CreateHiddenWindow(const char* className, const char* title, uint32_t exStyle, uint32_t style,
                                void* module) {
    // The window stays hidden only as long as `style` lacks WS_VISIBLE: nothing is masked out
    // here, and ShowWindow is not called.
    HWND window = CreateWindowExA(exStyle, className, title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, static_cast<HINSTANCE>(module), nullptr);
    return reinterpret_cast<WindowHandle>(window);
}

// Windows lets only the thread that created a window destroy it; from another thread this returns
// false.
bool DestroyHiddenWindow(WindowHandle window) { return DestroyWindow(reinterpret_cast<HWND>(window)) != 0; }

HRESULT CreateDeviceAndSwapChain(const SharingDeviceRequest& request, SharingDevice* created) {
    *created = SharingDevice{};
    // At most eight levels are passed on. The list is ordered most wanted first, so with ten
    // entries the two least wanted are dropped.
    std::array<D3D_FEATURE_LEVEL, 8> levels{};
    const UINT levelCount = request.featureLevelCount < levels.size() ? request.featureLevelCount : levels.size();
    for (UINT i = 0; i < levelCount; ++i) levels[i] = static_cast<D3D_FEATURE_LEVEL>(request.featureLevels[i]);

    // Zeroed first, so the refresh rate, scanline order and scaling, which the request does not
    // carry, stay 0, meaning unspecified.
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = request.bufferWidth;
    desc.BufferDesc.Height = request.bufferHeight;
    desc.BufferDesc.Format = static_cast<DXGI_FORMAT>(request.bufferFormat);
    desc.SampleDesc.Count = request.sampleCount;
    desc.SampleDesc.Quality = request.sampleQuality;
    desc.BufferUsage = request.bufferUsage;
    desc.BufferCount = request.bufferCount;
    desc.OutputWindow = reinterpret_cast<HWND>(request.outputWindow);
    desc.Windowed = request.windowed ? TRUE : FALSE;
    desc.SwapEffect = static_cast<DXGI_SWAP_EFFECT>(request.swapEffect);
    desc.Flags = request.swapChainFlags;

    IDXGISwapChain* swapChain = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    // Receives the level the device got; it is not handed back to the caller.
    D3D_FEATURE_LEVEL obtained{};
    // With no levels requested, a null list makes Direct3D try its own default ones. The three
    // object pointers start null, so what is copied below is null for anything the call did not
    // make.
    const HRESULT result =
        D3D11CreateDeviceAndSwapChain(nullptr, static_cast<D3D_DRIVER_TYPE>(request.driverType), nullptr,
                                      request.creationFlags, levelCount != 0 ? levels.data() : nullptr, levelCount,
                                      request.sdkVersion, &desc, &swapChain, &device, &obtained, &context);
    // The references pass to the caller, who gives each back through the table's release entry.
    // The casts change the type and not the address, which lets Release and QueryInterface treat
    // the pointers as IUnknown.
    created->device = device;
    created->context = reinterpret_cast<DeviceContextHandle>(context);
    created->swapChain = reinterpret_cast<SwapChainHandle>(swapChain);
    return result;
}

HRESULT CreateTexture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, ID3D11Texture2D** texture) {
    *texture = nullptr;
    if (device == nullptr) return E_POINTER;
    // Null initial data leaves the texture's contents undefined until something writes them. On
    // success the caller owns one reference.
    return device->CreateTexture2D(&desc, nullptr, texture);
}

// Every object that crosses the table is a COM object whose IUnknown lies at its start.
HRESULT QueryInterface(void* object, const GUID& iid, void** result) {
    *result = nullptr;
    if (object == nullptr) return E_POINTER;
    // A successful query adds a reference, which the caller must release separately from the
    // object's own.
    return static_cast<IUnknown*>(object)->QueryInterface(iid, result);
}

HRESULT GetSharedHandle(void* dxgiResource, void** handle) {
    *handle = nullptr;
    if (dxgiResource == nullptr) return E_POINTER;
    // The cast from void* checks nothing: passing the texture itself, rather than the result of
    // its query for IDXGIResource, would call through the wrong slot. The handle obtained is not
    // an NT handle and must not be passed to CloseHandle.
    return static_cast<IDXGIResource*>(dxgiResource)->GetSharedHandle(handle);
}

// Accepts null, so a caller can release the members of a SharingDevice without testing each. Gives
// back one reference, which need not be the last.
void Release(void* object) {
    if (object != nullptr) static_cast<IUnknown*>(object)->Release();
}

void WriteDebugOutput(const char* text) { CurrentOs().WriteDebugOutput(text); }

// The entries are matched by position, so their order must follow the members of GLShareSystem.
// The compiler catches most mix-ups by type, but CurrentContext and ExecutableModule have the same
// signature and could be swapped unnoticed.
constexpr GLShareSystem kWin32{
    CurrentContext,
    ProcAddress,
    GetIntegerv,
    GetError,
    GenTextures,
    DeleteTextures,
    BindTexture,
    ExecutableModule,
    RegisterWindowClass,
    UnregisterWindowClass,
    CreateHiddenWindow,
    DestroyHiddenWindow,
    CreateDeviceAndSwapChain,
    CreateTexture2D,
    QueryInterface,
    GetSharedHandle,
    Release,
    WriteDebugOutput,
};

}  // namespace

const GLShareSystem& NativeGLShareSystem() { return kWin32; }

}  // namespace platform
