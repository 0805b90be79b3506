// OpenGL to Direct3D 11 texture sharing: a private Direct3D 11 device, and for each game
// texture a shareable Direct3D 11 texture that OpenGL writes through WGL_NV_DX_interop.
//
// Module-wide state without a lock: every operation runs on the thread that has the
// game's OpenGL context current. Bit 0x02 of the loader's flag word says that a set-up
// has run since the bridge was loaded; what the set-up made stays until GLShareTearDown,
// whether the set-up succeeded or not.
#include "graphics/gl_share/gl_share.h"

#include <new>
#include <span>
#include <vector>

#include "bridge_sdk/bridge_loader.h"
#include "graphics/gl_share/active_system.h"
#include "graphics/gl_share/gl_constants.h"
#include "graphics/gl_share/gl_entry_points.h"
#include "graphics/gl_share/gl_share_testing.h"
#include "graphics/gl_share/share_entry.h"

namespace graphics {
namespace {

constexpr const char* kWindowClassName = "zam_gldx_vuzivozod";
constexpr const char* kWindowTitle = "zam_gldx_vuzivozod_w";
constexpr uint32_t kWindowClassStyle = 0x20;  // CS_OWNDC

constexpr uint32_t kDriverTypeHardware = 1;              // D3D_DRIVER_TYPE_HARDWARE
constexpr uint32_t kFeatureLevels[] = {0xb100, 0xb000};  // 11.1, then 11.0
constexpr uint32_t kSdkVersion = 7;                      // D3D11_SDK_VERSION
constexpr uint32_t kUsageRenderTargetOutput = 0x20;      // DXGI_USAGE_RENDER_TARGET_OUTPUT
constexpr uint32_t kSwapEffectDiscard = 0;               // DXGI_SWAP_EFFECT_DISCARD
constexpr uint32_t kResourceMiscShared = 2;              // D3D11_RESOURCE_MISC_SHARED

// IDXGIResource
constexpr GUID kIidDxgiResource = {0x035F3AB4, 0x482E, 0x4E50, {0xB4, 0x1F, 0x8A, 0x7F, 0x8B, 0xD8, 0x96, 0x0B}};

// The version from which glCopyImageSubData is core.
constexpr platform::GLint kCopyImageMajor = 4;
constexpr platform::GLint kCopyImageMinor = 3;

struct SharingState {
    // The last set-up got as far as a usable device, interop device and copy functions.
    // A failed set-up keeps failing until the teardown, instead of the bit's early
    // return reporting a success that never happened.
    bool ready = false;
    bool blitMode = false;

    void* module = nullptr;
    bool windowClassRegistered = false;
    platform::WindowHandle window = nullptr;

    ID3D11Device* sharingDevice = nullptr;
    platform::DeviceContextHandle sharingContext = nullptr;
    platform::SwapChainHandle sharingSwapChain = nullptr;
    void* interopDevice = nullptr;

    gl::EntryPoints entry{};
};

SharingState& State() {
    static SharingState state;
    return state;
}

// Never shrunk before teardown empties it; its storage goes at process exit.
std::vector<ShareEntry>& ShareEntries() {
    static std::vector<ShareEntry> entries;
    return entries;
}

const platform::GLShareSystem* testSystem = nullptr;

void Say(const char* text) { ActiveGLShareSystem().writeDebugOutput(text); }

bool Failed(HRESULT result) { return result < 0; }

bool LacksCopyImage(platform::GLint major, platform::GLint minor) {
    return major < kCopyImageMajor || (major == kCopyImageMajor && minor < kCopyImageMinor);
}

// Gives back what one entry holds. Its handles are cleared too, so that nothing is
// released twice, whoever comes next.
void ReleaseEntry(ShareEntry& entry) {
    const platform::GLShareSystem& system = ActiveGLShareSystem();
    SharingState& state = State();
    if (entry.interopObject != nullptr && state.entry.wglDXUnregisterObjectNV != nullptr) {
        state.entry.wglDXUnregisterObjectNV(state.interopDevice, entry.interopObject);
    }
    if (entry.d3dTexture != nullptr) system.release(entry.d3dTexture);
    if (entry.interopTexture != 0) system.deleteTextures(1, &entry.interopTexture);
    // Framebuffers exist only on the blit path, which had glDeleteFramebuffers.
    if (state.entry.glDeleteFramebuffers != nullptr) {
        const platform::GLuint framebuffers[] = {entry.readFramebuffer, entry.drawFramebuffer};
        if (framebuffers[0] != 0 || framebuffers[1] != 0) state.entry.glDeleteFramebuffers(2, framebuffers);
    }
    entry.valid = false;
    entry.d3dTexture = nullptr;
    entry.sharedHandle = nullptr;
    entry.interopTexture = 0;
    entry.interopObject = nullptr;
    entry.readFramebuffer = 0;
    entry.drawFramebuffer = 0;
}

// Everything set-up and sharing made, in the reverse order of making it. Leaves the
// loader's flag word alone.
void ReleaseEverything() {
    const platform::GLShareSystem& system = ActiveGLShareSystem();
    SharingState& state = State();
    for (ShareEntry& entry : ShareEntries()) {
        if (entry.valid) ReleaseEntry(entry);
    }
    ShareEntries().clear();

    if (state.interopDevice != nullptr && state.entry.wglDXCloseDeviceNV != nullptr) {
        state.entry.wglDXCloseDeviceNV(state.interopDevice);
    }
    if (state.sharingSwapChain != nullptr) system.release(state.sharingSwapChain);
    if (state.sharingContext != nullptr) system.release(state.sharingContext);
    if (state.sharingDevice != nullptr) system.release(state.sharingDevice);

    if (state.window != nullptr) system.destroyWindow(state.window);
    // A class that was there before us belongs to someone else.
    if (state.windowClassRegistered) system.unregisterWindowClass(kWindowClassName, state.module);

    state = SharingState{};
}

void AttachFramebuffer(platform::GLuint framebuffer, platform::GLuint texture) {
    const gl::EntryPoints& entry = State().entry;
    entry.glBindFramebuffer(gl::kFramebuffer, framebuffer);
    ActiveGLShareSystem().bindTexture(gl::kTexture2D, texture);
    entry.glFramebufferTexture2D(gl::kFramebuffer, gl::kColorAttachment0, gl::kTexture2D, texture, 0);
    if (entry.glCheckFramebufferStatus(gl::kFramebuffer) != gl::kFramebufferComplete) {
        Say("Framebuffer is not complete\n");
    }
}

// Creates the entry's shareable texture and registers it with OpenGL. Leaves
// `d3dTexture` null when the texture could not be made, and `interopObject` null when
// OpenGL could not be given it.
void CreateSharedTexture(ShareEntry& shared) {
    const platform::GLShareSystem& system = ActiveGLShareSystem();
    SharingState& state = State();

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(shared.width);
    desc.Height = static_cast<UINT>(shared.height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = static_cast<DXGI_FORMAT>(shared.dxgiFormat);
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = kResourceMiscShared;

    ID3D11Texture2D* texture = nullptr;
    if (Failed(system.createTexture2D(state.sharingDevice, desc, &texture)) || texture == nullptr) {
        Say("Failed to create DirectX11 Share Texture");
        return;
    }
    shared.d3dTexture = texture;

    void* resource = nullptr;
    if (Failed(system.queryInterface(texture, kIidDxgiResource, &resource))) {
        Say("Failed to query for IDXGIResource from shared texture");
        return;
    }
    if (resource == nullptr) {
        Say("The IDXGIResource* returned by QueryInterface is nullptr");
        return;
    }
    system.getSharedHandle(resource, &shared.sharedHandle);
    system.release(resource);

    system.genTextures(1, &shared.interopTexture);
    state.entry.wglDXSetResourceShareHandleNV(texture, shared.sharedHandle);
    shared.interopObject = state.entry.wglDXRegisterObjectNV(state.interopDevice, texture, shared.interopTexture,
                                                             gl::kTexture2D, gl::kAccessReadWriteNV);

    if (state.blitMode) {
        state.entry.glGenFramebuffers(1, &shared.readFramebuffer);
        state.entry.glGenFramebuffers(1, &shared.drawFramebuffer);
        AttachFramebuffer(shared.readFramebuffer, shared.sourceTexture);
        AttachFramebuffer(shared.drawFramebuffer, shared.interopTexture);
    }
}

// Copies the game's texture into the shared one as it is now.
void CopyIntoShared(ShareEntry& shared) {
    SharingState& state = State();
    const gl::EntryPoints& entry = state.entry;
    // Without a registered object there is nothing OpenGL may write.
    if (shared.interopObject == nullptr) return;

    entry.wglDXLockObjectsNV(state.interopDevice, 1, &shared.interopObject);
    if (!state.blitMode) {
        entry.glCopyImageSubData(shared.sourceTexture, gl::kTexture2D, 0, 0, 0, 0, shared.interopTexture,
                                 gl::kTexture2D, 0, 0, 0, 0, shared.width, shared.height, 1);
    } else {
        entry.glBindFramebuffer(gl::kReadFramebuffer, shared.readFramebuffer);
        entry.glBindFramebuffer(gl::kDrawFramebuffer, shared.drawFramebuffer);
        entry.glBlitFramebuffer(0, 0, shared.width, shared.height, 0, 0, shared.width, shared.height,
                                gl::kColorBufferBit, gl::kNearest);
        entry.glBindFramebuffer(gl::kFramebuffer, 0);
    }
    entry.wglDXUnlockObjectsNV(state.interopDevice, 1, &shared.interopObject);
    // Clears what the copy may have raised, so that the game does not see it as its own.
    (void)ActiveGLShareSystem().getError();
}

bool SetUpAfterFlag() {
    const platform::GLShareSystem& system = ActiveGLShareSystem();
    SharingState& state = State();

    platform::GLint major = 0;
    platform::GLint minor = 0;
    // Contexts before 3.0 know neither query and leave both at 0: the blit path.
    system.getIntegerv(gl::kMajorVersion, &major);
    system.getIntegerv(gl::kMinorVersion, &minor);
    state.blitMode = LacksCopyImage(major, minor);

    state.module = system.executableModule();
    state.windowClassRegistered = system.registerWindowClass(kWindowClassName, kWindowClassStyle, state.module);
    state.window = system.createWindow(kWindowClassName, kWindowTitle, 0, 0, state.module);

    platform::SharingDeviceRequest request{};
    request.driverType = kDriverTypeHardware;
    request.creationFlags = 0;
    request.featureLevels = kFeatureLevels;
    request.featureLevelCount = 2;
    request.sdkVersion = kSdkVersion;
    request.bufferWidth = 0;
    request.bufferHeight = 0;
    request.bufferFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    request.sampleCount = 1;
    request.sampleQuality = 0;
    request.bufferUsage = kUsageRenderTargetOutput;
    request.bufferCount = 2;
    request.outputWindow = state.window;
    request.windowed = true;
    request.swapEffect = kSwapEffectDiscard;
    request.swapChainFlags = 0;
    platform::SharingDevice created{};
    const HRESULT result = system.createDeviceAndSwapChain(request, &created);
    state.sharingDevice = created.device;
    state.sharingContext = created.context;
    state.sharingSwapChain = created.swapChain;
    if (Failed(result) || created.device == nullptr) return false;

    (void)bridge_sdk::BridgeSetDirectXDriver(state.sharingDevice);

    state.entry = gl::LoadEntryPoints(system.getProcAddress);
    if (!gl::HasAllInteropFunctions(state.entry)) return false;
    state.interopDevice = state.entry.wglDXOpenDeviceNV(state.sharingDevice);
    if (state.interopDevice == nullptr) return false;

    return state.blitMode ? gl::HasAllFramebufferFunctions(state.entry) : state.entry.glCopyImageSubData != nullptr;
}

}  // namespace

const platform::GLShareSystem& ActiveGLShareSystem() {
    return testSystem != nullptr ? *testSystem : platform::NativeGLShareSystem();
}

void SetGLShareSystemForTesting(const platform::GLShareSystem* system) { testSystem = system; }

std::span<const ShareEntry> GLShareEntries() { return ShareEntries(); }

bool GLShareBlitMode() { return State().blitMode; }

bool GLShareSetUp() {
    // Without a loaded bridge there is no one to hand a device to.
    if (!bridge_sdk::SdkLoadActive()) return false;
    if (bridge_sdk::GLShareMarked()) return State().ready;
    if (ActiveGLShareSystem().currentContext() == nullptr) return false;

    bridge_sdk::MarkGLShare(&GLShareTearDown);
    // Leftovers of a set-up that the loader's flag word forgot, by a load without an
    // unload in between, are released rather than leaked.
    ReleaseEverything();
    State().ready = SetUpAfterFlag();
    return State().ready;
}

ID3D11Texture2D* GLShareTexture(uint32_t sourceTexture, int32_t width, int32_t height, uint32_t dxgiFormat) {
    // Without a complete set-up there is no device, or no way for OpenGL to reach it.
    if (!State().ready) return nullptr;

    std::vector<ShareEntry>& entries = ShareEntries();
    for (ShareEntry& shared : entries) {
        if (shared.valid && shared.sourceTexture == sourceTexture && shared.width == width && shared.height == height &&
            shared.dxgiFormat == dxgiFormat) {
            CopyIntoShared(shared);
            return shared.d3dTexture;
        }
    }

    ShareEntry* shared = nullptr;
    try {
        shared = &entries.emplace_back();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    *shared = ShareEntry{};
    shared->sourceTexture = sourceTexture;
    shared->width = width;
    shared->height = height;
    shared->dxgiFormat = dxgiFormat;

    CreateSharedTexture(*shared);
    shared->valid = shared->d3dTexture != nullptr;
    CopyIntoShared(*shared);
    return shared->d3dTexture;
}

void GLUnshareTexture(ID3D11Texture2D* d3dTexture) {
    if (d3dTexture == nullptr) return;
    for (ShareEntry& shared : ShareEntries()) {
        if (shared.valid && shared.d3dTexture == d3dTexture) ReleaseEntry(shared);
    }
}

void GLShareTearDown() {
    ReleaseEverything();
    bridge_sdk::UnmarkGLShare();
}

}  // namespace graphics
