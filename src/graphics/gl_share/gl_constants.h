// The OpenGL and WGL enumerants the texture sharing passes.
#pragma once

#include "platform/gl_share_system.h"

namespace graphics::gl {

using platform::GLenum;

inline constexpr GLenum kTexture2D = 0x0DE1;            // GL_TEXTURE_2D
inline constexpr GLenum kNearest = 0x2600;              // GL_NEAREST
inline constexpr GLenum kColorBufferBit = 0x4000;       // GL_COLOR_BUFFER_BIT
inline constexpr GLenum kMajorVersion = 0x821B;         // GL_MAJOR_VERSION
inline constexpr GLenum kMinorVersion = 0x821C;         // GL_MINOR_VERSION
inline constexpr GLenum kReadFramebuffer = 0x8CA8;      // GL_READ_FRAMEBUFFER
inline constexpr GLenum kDrawFramebuffer = 0x8CA9;      // GL_DRAW_FRAMEBUFFER
inline constexpr GLenum kFramebufferComplete = 0x8CD5;  // GL_FRAMEBUFFER_COMPLETE
inline constexpr GLenum kColorAttachment0 = 0x8CE0;     // GL_COLOR_ATTACHMENT0
inline constexpr GLenum kFramebuffer = 0x8D40;          // GL_FRAMEBUFFER

inline constexpr GLenum kAccessReadWriteNV = 0x0001;  // WGL_ACCESS_READ_WRITE_NV

}  // namespace graphics::gl
