// One shared texture: a game's OpenGL texture of one size and format, and the shareable
// Direct3D 11 texture that OpenGL writes through the interop extension.
#pragma once

#include <cstdint>

#include "platform/d3d11.h"

namespace graphics {

struct ShareEntry {
    bool valid;  // has a Direct3D 11 texture and may be matched
    int32_t width;
    int32_t height;
    uint32_t dxgiFormat;
    ID3D11Texture2D* d3dTexture;  // one reference
    void* sharedHandle;
    uint32_t sourceTexture;    // the game's OpenGL texture
    uint32_t interopTexture;   // OpenGL name registered for d3dTexture
    void* interopObject;       // from wglDXRegisterObjectNV
    uint32_t readFramebuffer;  // blit path: sourceTexture attached
    uint32_t drawFramebuffer;  // blit path: interopTexture attached
};

}  // namespace graphics
