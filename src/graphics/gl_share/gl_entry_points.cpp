/*
 * Fills a table of function pointers by name and tells which groups of it are complete. Loading
 * itself never fails: a name the lookup does not find just leaves a null slot, so callers must run
 * the group checks before calling through the table. Set-up needs the interop group in every case,
 * and the framebuffer group only when it copies by blitting.
 */
#include "graphics/gl_share/gl_entry_points.h"

namespace graphics::gl {
namespace {

// Fn is deduced from the slot, so the cast takes its signature from the field's declaration;
// nothing checks that the name matches that signature.
template <typename Fn>
void Load(Fn& slot, void* (*getProcAddress)(const char*), const char* name) {
    // Function and object pointers have the same size on every target of the plugin.
    slot = reinterpret_cast<Fn>(getProcAddress(name));
}

}  // namespace

EntryPoints LoadEntryPoints(void* (*getProcAddress)(const char* name)) {
    EntryPoints entry{};
    Load(entry.wglDXSetResourceShareHandleNV, getProcAddress, "wglDXSetResourceShareHandleNV");
    Load(entry.wglDXOpenDeviceNV, getProcAddress, "wglDXOpenDeviceNV");
    Load(entry.wglDXRegisterObjectNV, getProcAddress, "wglDXRegisterObjectNV");
    Load(entry.wglDXUnregisterObjectNV, getProcAddress, "wglDXUnregisterObjectNV");
    Load(entry.wglDXObjectAccessNV, getProcAddress, "wglDXObjectAccessNV");
    Load(entry.wglDXLockObjectsNV, getProcAddress, "wglDXLockObjectsNV");
    Load(entry.wglDXUnlockObjectsNV, getProcAddress, "wglDXUnlockObjectsNV");
    Load(entry.wglDXCloseDeviceNV, getProcAddress, "wglDXCloseDeviceNV");
    Load(entry.glCopyImageSubData, getProcAddress, "glCopyImageSubData");
    Load(entry.glGenFramebuffers, getProcAddress, "glGenFramebuffers");
    Load(entry.glBindFramebuffer, getProcAddress, "glBindFramebuffer");
    Load(entry.glCheckFramebufferStatus, getProcAddress, "glCheckFramebufferStatus");
    Load(entry.glDeleteFramebuffers, getProcAddress, "glDeleteFramebuffers");
    Load(entry.glFramebufferTexture2D, getProcAddress, "glFramebufferTexture2D");
    Load(entry.glBlitFramebuffer, getProcAddress, "glBlitFramebuffer");
    return entry;
}

// glCopyImageSubData is left out because the blit path works without it; set-up tests that pointer
// separately when it does not blit.
bool HasAllInteropFunctions(const EntryPoints& entry) {
    return entry.wglDXSetResourceShareHandleNV != nullptr && entry.wglDXOpenDeviceNV != nullptr &&
           entry.wglDXRegisterObjectNV != nullptr && entry.wglDXUnregisterObjectNV != nullptr &&
           entry.wglDXObjectAccessNV != nullptr && entry.wglDXLockObjectsNV != nullptr &&
           entry.wglDXUnlockObjectsNV != nullptr && entry.wglDXCloseDeviceNV != nullptr;
}

// All six are needed together, since the blit path creates, attaches, checks, binds, blits and
// deletes framebuffers without testing the pointers again.
bool HasAllFramebufferFunctions(const EntryPoints& entry) {
    return entry.glGenFramebuffers != nullptr && entry.glBindFramebuffer != nullptr &&
           entry.glCheckFramebufferStatus != nullptr && entry.glDeleteFramebuffers != nullptr &&
           entry.glFramebufferTexture2D != nullptr && entry.glBlitFramebuffer != nullptr;
}

}  // namespace graphics::gl
