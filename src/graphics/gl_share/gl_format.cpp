// The OpenGL internal formats a game's textures may have, and the DXGI format of the
// Direct3D 11 texture that shares each.
#include <array>
#include <cstdint>

#include "graphics/gl_share/active_system.h"
#include "graphics/gl_share/gl_share.h"
#include "graphics/gl_share/gl_share_format.h"

namespace graphics {
namespace {

struct FormatPair {
    uint32_t gl;
    uint32_t dxgi;
};

constexpr std::array kFormats{
    FormatPair{0x1902, 45},  // GL_DEPTH_COMPONENT -> DXGI_FORMAT_D24_UNORM_S8_UINT
    FormatPair{0x1908, 28},  // GL_RGBA -> DXGI_FORMAT_R8G8B8A8_UNORM
    FormatPair{0x8058, 28},  // GL_RGBA8 -> DXGI_FORMAT_R8G8B8A8_UNORM
    FormatPair{0x8059, 24},  // GL_RGB10_A2 -> DXGI_FORMAT_R10G10B10A2_UNORM
    FormatPair{0x81A5, 55},  // GL_DEPTH_COMPONENT16 -> DXGI_FORMAT_D16_UNORM
    FormatPair{0x81A6, 45},  // GL_DEPTH_COMPONENT24 -> DXGI_FORMAT_D24_UNORM_S8_UINT
    FormatPair{0x81A7, 40},  // GL_DEPTH_COMPONENT32 -> DXGI_FORMAT_D32_FLOAT
    FormatPair{0x8C42, 29},  // GL_SRGB_ALPHA -> DXGI_FORMAT_R8G8B8A8_UNORM_SRGB
    FormatPair{0x8C43, 29},  // GL_SRGB8_ALPHA8 -> DXGI_FORMAT_R8G8B8A8_UNORM_SRGB
};

}  // namespace

uint32_t GLFormatToDXGI(uint32_t glInternalFormat) {
    for (const FormatPair& pair : kFormats) {
        if (pair.gl == glInternalFormat) return pair.dxgi;
    }
    return 0;
}

uint32_t GLFormatToDXGIForSharing(uint32_t glInternalFormat) {
    const uint32_t dxgiFormat = GLFormatToDXGI(glInternalFormat);
    if (dxgiFormat == 0) {
        ActiveGLShareSystem().writeDebugOutput("ZAM_ERROR: Wasn't able to convert OpenGL texture format to DirectX\n");
    }
    return dxgiFormat;
}

}  // namespace graphics
