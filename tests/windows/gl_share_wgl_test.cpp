// The texture sharing over the real system: a WGL context current on the test's thread,
// the real window class and hidden window, a real Direct3D 11 device and swap chain.
// It needs a display (Xvfb under Wine). Where the context offers no WGL_NV_DX_interop, as
// under Wine, set-up must fail cleanly and the teardown must still give everything back.
#include <windows.h>

#include <GL/gl.h>

#include <cstdlib>
#include <vector>
#include <d3d11.h>
#include <gtest/gtest.h>

#include "bridge_sdk/bridge_loader.h"
#include "graphics/gl_share/gl_share.h"
#include "graphics/gl_share/gl_share_testing.h"
#include "platform/gl_share_system.h"

namespace {

constexpr char kSharingClass[] = "zam_gldx_vuzivozod";
constexpr char kSharingTitle[] = "zam_gldx_vuzivozod_w";
constexpr char kTestClass[] = "murven_gl_share_test_window";

// A WGL context of its own hidden window, current on this thread while it lives.
class CurrentGLContext {
public:
    CurrentGLContext() {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kTestClass;
        registered_ = RegisterClassExA(&windowClass) != 0;
        window_ = CreateWindowExA(0, kTestClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        if (window_ == nullptr) return;
        dc_ = GetDC(window_);
        PIXELFORMATDESCRIPTOR format{};
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 32;
        format.cDepthBits = 24;
        format.iLayerType = PFD_MAIN_PLANE;
        const int chosen = ChoosePixelFormat(dc_, &format);
        if (chosen == 0 || !SetPixelFormat(dc_, chosen, &format)) return;
        context_ = wglCreateContext(dc_);
        current_ = context_ != nullptr && wglMakeCurrent(dc_, context_);
    }
    ~CurrentGLContext() {
        if (current_) wglMakeCurrent(nullptr, nullptr);
        if (context_ != nullptr) wglDeleteContext(context_);
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
        if (window_ != nullptr) DestroyWindow(window_);
        if (registered_) UnregisterClassA(kTestClass, GetModuleHandleA(nullptr));
    }
    CurrentGLContext(const CurrentGLContext&) = delete;
    CurrentGLContext& operator=(const CurrentGLContext&) = delete;

    bool Current() const { return current_; }

private:
    bool registered_ = false;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
    bool current_ = false;
};

// The native table, with device creation watched.
struct DeviceWatch {
    int calls = 0;
    HRESULT result = E_FAIL;
    platform::SharingDevice made{};
};
DeviceWatch watch;

HRESULT WatchedCreateDevice(const platform::SharingDeviceRequest& request, platform::SharingDevice* created) {
    ++watch.calls;
    watch.result = platform::NativeGLShareSystem().createDeviceAndSwapChain(request, created);
    watch.made = *created;
    return watch.result;
}

// The sharing's hidden windows of this process; other test processes may have theirs.
std::vector<HWND> OwnSharingWindows() {
    std::vector<HWND> own;
    for (HWND window = FindWindowExA(nullptr, nullptr, kSharingClass, kSharingTitle); window != nullptr;
         window = FindWindowExA(nullptr, window, kSharingClass, kSharingTitle)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) own.push_back(window);
    }
    return own;
}

bool InteropOffered() { return wglGetProcAddress("wglDXOpenDeviceNV") != nullptr; }

class GLShareWgl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!context_.Current()) {
            // CI sets MURVEN_REQUIRE_D3D11 where its display gives Direct3D 11, and with it
            // WGL: there a missing context fails instead of passing unnoticed.
            const char* required = std::getenv("MURVEN_REQUIRE_D3D11");
            if (required != nullptr && *required != 0) FAIL() << "no WGL context, and MURVEN_REQUIRE_D3D11 is set";
            GTEST_SKIP() << "no WGL context: the test needs a display";
        }
        previousFlags_ = bridge_sdk::SdkFlags();
        // As a load leaves it; without a bridge, handing it the device does nothing.
        bridge_sdk::ReplaceSdkFlagsForTesting(bridge_sdk::kSdkFlagProductKey);
        watch = DeviceWatch{};
        table_ = platform::NativeGLShareSystem();
        table_.createDeviceAndSwapChain = WatchedCreateDevice;
        graphics::SetGLShareSystemForTesting(&table_);
    }
    void TearDown() override {
        if (!context_.Current()) return;
        graphics::GLShareTearDown();
        graphics::SetGLShareSystemForTesting(nullptr);
        bridge_sdk::ReplaceSdkFlagsForTesting(previousFlags_);
    }

    CurrentGLContext context_;
    platform::GLShareSystem table_{};
    uint32_t previousFlags_ = 0;
};

TEST_F(GLShareWgl, SetUpMakesTheWindowAndTheDeviceAndTearDownGivesThemBack) {
    const bool interop = InteropOffered();
    EXPECT_EQ(graphics::GLShareSetUp(), interop);
    EXPECT_NE(bridge_sdk::SdkFlags() & bridge_sdk::kSdkFlagGLShare, 0u);

    const std::vector<HWND> windows = OwnSharingWindows();
    ASSERT_EQ(windows.size(), 1u);
    HWND window = windows[0];
    EXPECT_FALSE(IsWindowVisible(window));
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    ASSERT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), kSharingClass, &windowClass));
    EXPECT_EQ(windowClass.style, static_cast<UINT>(CS_OWNDC));

    ASSERT_EQ(watch.calls, 1);
    ASSERT_TRUE(SUCCEEDED(watch.result)) << std::hex << watch.result;
    auto* device = watch.made.device;
    ASSERT_NE(device, nullptr);
    ASSERT_NE(watch.made.context, nullptr);
    auto* swapChain = reinterpret_cast<IDXGISwapChain*>(watch.made.swapChain);
    ASSERT_NE(swapChain, nullptr);
    const D3D_FEATURE_LEVEL level = device->GetFeatureLevel();
    EXPECT_TRUE(level == D3D_FEATURE_LEVEL_11_1 || level == D3D_FEATURE_LEVEL_11_0) << std::hex << level;
    DXGI_SWAP_CHAIN_DESC desc{};
    ASSERT_TRUE(SUCCEEDED(swapChain->GetDesc(&desc)));
    EXPECT_EQ(desc.BufferCount, 2u);
    EXPECT_EQ(desc.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_NE(desc.BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT, 0u);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
    EXPECT_EQ(desc.OutputWindow, window);
    EXPECT_TRUE(desc.Windowed);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);

    // Without interop, nothing may be shared; a second set-up repeats the answer and
    // makes no second device or window.
    if (!interop) {
        EXPECT_EQ(graphics::GLShareTexture(1, 16, 16, 28), nullptr);
    }
    EXPECT_EQ(graphics::GLShareSetUp(), interop);
    EXPECT_EQ(watch.calls, 1);
    EXPECT_EQ(OwnSharingWindows(), windows);

    device->AddRef();
    graphics::GLShareTearDown();
    EXPECT_EQ(bridge_sdk::SdkFlags() & bridge_sdk::kSdkFlagGLShare, 0u);
    // The swap chain and the context hold the device too: only this reference is left.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(OwnSharingWindows().empty());
    // The class is gone, so anyone may register it again.
    windowClass = WNDCLASSEXA{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kSharingClass;
    EXPECT_NE(RegisterClassExA(&windowClass), 0);
    UnregisterClassA(kSharingClass, GetModuleHandleA(nullptr));
}

TEST_F(GLShareWgl, EntryPointLookupAnswersNullForUnknownNames) {
    const platform::GLShareSystem& native = platform::NativeGLShareSystem();
    EXPECT_EQ(native.getProcAddress("glMurvenNoSuchFunction"), nullptr);
    // Core in every OpenGL 3.0 context, and only reachable through the lookup.
    EXPECT_NE(native.getProcAddress("glGenFramebuffers"), nullptr);
    EXPECT_NE(native.currentContext(), nullptr);
}

// The shared texture as the sharing describes it, made on the sharing device.
TEST_F(GLShareWgl, SharingDeviceMakesTexturesOfTheTableAndRefusesUnknownFormats) {
    (void)graphics::GLShareSetUp();
    ASSERT_NE(watch.made.device, nullptr);
    const platform::GLShareSystem& native = platform::NativeGLShareSystem();

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 64;
    desc.Height = 32;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
    ID3D11Texture2D* texture = nullptr;
    ASSERT_TRUE(SUCCEEDED(native.createTexture2D(watch.made.device, desc, &texture)));
    ASSERT_NE(texture, nullptr);

    void* resource = nullptr;
    EXPECT_TRUE(SUCCEEDED(native.queryInterface(texture, __uuidof(IDXGIResource), &resource)));
    ASSERT_NE(resource, nullptr);
    void* handle = reinterpret_cast<void*>(1);
    // Wine has no shared handles; whatever the answer, a failure leaves no handle.
    if (FAILED(native.getSharedHandle(resource, &handle))) {
        EXPECT_EQ(handle, nullptr);
    }
    native.release(resource);
    native.release(texture);

    desc.Format = DXGI_FORMAT_UNKNOWN;
    texture = reinterpret_cast<ID3D11Texture2D*>(1);
    EXPECT_TRUE(FAILED(native.createTexture2D(watch.made.device, desc, &texture)));
    EXPECT_EQ(texture, nullptr);
}

}  // namespace
