// The texture sharing's table on systems without WGL: no OpenGL context is ever current,
// so set-up stops at its first check. The other entries answer as a machine without the
// facility would, so that nothing reached by mistake can crash.
#include "platform/gl_share_system.h"
#include "platform/os.h"

namespace platform {
namespace {

constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001u);  // E_NOTIMPL

void* NoContext() { return nullptr; }
void* NoProc(const char*) { return nullptr; }
void NoInteger(GLenum, GLint*) {}
GLenum NoError() { return 0; }
void NoTextures(GLsizei, GLuint*) {}
void NoTextureDeletion(GLsizei, const GLuint*) {}
void NoBinding(GLenum, GLuint) {}
void* NoModule() { return nullptr; }
bool NoClass(const char*, uint32_t, void*) { return false; }
bool NoUnregistration(const char*, void*) { return false; }
WindowHandle NoWindow(const char*, const char*, uint32_t, uint32_t, void*) { return nullptr; }
bool NoWindowDestruction(WindowHandle) { return false; }

HRESULT NoDevice(const SharingDeviceRequest&, SharingDevice* created) {
    if (created != nullptr) *created = SharingDevice{};
    return kNotImplemented;
}

HRESULT NoTexture(ID3D11Device*, const D3D11_TEXTURE2D_DESC&, ID3D11Texture2D** texture) {
    if (texture != nullptr) *texture = nullptr;
    return kNotImplemented;
}

HRESULT NoInterface(void*, const GUID&, void** result) {
    if (result != nullptr) *result = nullptr;
    return kNotImplemented;
}

HRESULT NoSharedHandle(void*, void** handle) {
    if (handle != nullptr) *handle = nullptr;
    return kNotImplemented;
}

void NoRelease(void*) {}

void DebugOutput(const char* text) { CurrentOs().WriteDebugOutput(text); }

// clang-format off
constexpr GLShareSystem kNone{
    NoContext,
    NoProc,
    NoInteger,
    NoError,
    NoTextures,
    NoTextureDeletion,
    NoBinding,
    NoModule,
    NoClass,
    NoUnregistration,
    NoWindow,
    NoWindowDestruction,
    NoDevice,
    NoTexture,
    NoInterface,
    NoSharedHandle,
    NoRelease,
    DebugOutput,
};
// clang-format on

}  // namespace

const GLShareSystem& NativeGLShareSystem() { return kNone; }

}  // namespace platform
