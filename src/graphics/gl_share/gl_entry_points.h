// The OpenGL and WGL entry points that contexts offer only through wglGetProcAddress: the
// eight functions of WGL_NV_DX_interop, glCopyImageSubData (core from OpenGL 4.3) and the
// framebuffer object functions.
#pragma once

#include "platform/gl_share_system.h"

namespace graphics::gl {

using platform::GLbitfield;
using platform::GLenum;
using platform::GLint;
using platform::GLsizei;
using platform::GLuint;
using WglBool = int32_t;  // Win32 BOOL
using WglHandle = void*;  // Win32 HANDLE

using WglDXSetResourceShareHandleNVFn = WglBool(MURVEN_GL_APIENTRY*)(void* dxObject, WglHandle shareHandle);
using WglDXOpenDeviceNVFn = WglHandle(MURVEN_GL_APIENTRY*)(void* dxDevice);
using WglDXCloseDeviceNVFn = WglBool(MURVEN_GL_APIENTRY*)(WglHandle device);
using WglDXRegisterObjectNVFn = WglHandle(MURVEN_GL_APIENTRY*)(WglHandle device, void* dxObject, GLuint name,
                                                               GLenum type, GLenum access);
using WglDXUnregisterObjectNVFn = WglBool(MURVEN_GL_APIENTRY*)(WglHandle device, WglHandle object);
using WglDXObjectAccessNVFn = WglBool(MURVEN_GL_APIENTRY*)(WglHandle object, GLenum access);
using WglDXLockObjectsNVFn = WglBool(MURVEN_GL_APIENTRY*)(WglHandle device, GLint count, WglHandle* objects);
using WglDXUnlockObjectsNVFn = WglBool(MURVEN_GL_APIENTRY*)(WglHandle device, GLint count, WglHandle* objects);

using GlCopyImageSubDataFn = void(MURVEN_GL_APIENTRY*)(GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX,
                                                       GLint srcY, GLint srcZ, GLuint dstName, GLenum dstTarget,
                                                       GLint dstLevel, GLint dstX, GLint dstY, GLint dstZ,
                                                       GLsizei width, GLsizei height, GLsizei depth);
using GlGenFramebuffersFn = void(MURVEN_GL_APIENTRY*)(GLsizei count, GLuint* framebuffers);
using GlBindFramebufferFn = void(MURVEN_GL_APIENTRY*)(GLenum target, GLuint framebuffer);
using GlCheckFramebufferStatusFn = GLenum(MURVEN_GL_APIENTRY*)(GLenum target);
using GlDeleteFramebuffersFn = void(MURVEN_GL_APIENTRY*)(GLsizei count, const GLuint* framebuffers);
using GlFramebufferTexture2DFn = void(MURVEN_GL_APIENTRY*)(GLenum target, GLenum attachment, GLenum textureTarget,
                                                           GLuint texture, GLint level);
using GlBlitFramebufferFn = void(MURVEN_GL_APIENTRY*)(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
                                                      GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask,
                                                      GLenum filter);

// Each null until loaded, and null when the context does not offer it.
struct EntryPoints {
    // Called with the texture's DXGI shared handle before that texture is registered; the interop
    // extension needs the handle first.
    WglDXSetResourceShareHandleNVFn wglDXSetResourceShareHandleNV;
    // Its result is the device handle that registering, locking and closing take; null makes
    // set-up fail.
    WglDXOpenDeviceNVFn wglDXOpenDeviceNV;
    // Ties a Direct3D texture to an OpenGL texture name. A null result leaves the entry without an
    // interop object, and copying into it is then skipped.
    WglDXRegisterObjectNVFn wglDXRegisterObjectNV;
    // Runs before the Direct3D texture is released and the OpenGL name deleted, while both sides
    // of the registration still exist.
    WglDXUnregisterObjectNVFn wglDXUnregisterObjectNV;
    WglDXObjectAccessNVFn wglDXObjectAccessNV;
    // OpenGL may touch a registered texture only between this call and the matching unlock, so
    // each copy is enclosed by the pair.
    WglDXLockObjectsNVFn wglDXLockObjectsNV;
    WglDXUnlockObjectsNVFn wglDXUnlockObjectsNV;
    // Comes after every valid entry has been unregistered, and before the Direct3D device is
    // released.
    WglDXCloseDeviceNVFn wglDXCloseDeviceNV;

    // Copies texture to texture without framebuffers. Chosen from version 4.3 on: 4.3 and 5.0 use
    // it, while 4.2 and 3.3 blit instead.
    GlCopyImageSubDataFn glCopyImageSubData;

    // This and the five pointers below serve the blit path, where each shared texture has one
    // framebuffer for reading the game's texture and one for writing the shared one.
    GlGenFramebuffersFn glGenFramebuffers;
    GlBindFramebufferFn glBindFramebuffer;
    GlCheckFramebufferStatusFn glCheckFramebufferStatus;
    // Takes both of an entry's names in one call; OpenGL ignores a zero among them.
    GlDeleteFramebuffersFn glDeleteFramebuffers;
    GlFramebufferTexture2DFn glFramebufferTexture2D;
    GlBlitFramebufferFn glBlitFramebuffer;
};

// Looks every entry point up by its name through `getProcAddress`.
EntryPoints LoadEntryPoints(void* (*getProcAddress)(const char* name));

// True only if all eight wglDX pointers are set; says nothing about glCopyImageSubData.
bool HasAllInteropFunctions(const EntryPoints& entry);
// Matters only when blitting; a context may lack these and still share through glCopyImageSubData.
bool HasAllFramebufferFunctions(const EntryPoints& entry);

}  // namespace graphics::gl
