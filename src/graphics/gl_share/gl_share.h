// OpenGL to Direct3D 11 texture sharing. Every operation uses the OpenGL context current
// on the calling thread and runs between a bridge load and the next unload.
#pragma once

#include <cstdint>

#include "platform/d3d11.h"

namespace graphics {

bool GLShareSetUp();
// The DXGI format for an OpenGL internal format, or 0.
uint32_t GLFormatToDXGI(uint32_t glInternalFormat);
ID3D11Texture2D* GLShareTexture(uint32_t sourceTexture, int32_t width, int32_t height, uint32_t dxgiFormat);
void GLUnshareTexture(ID3D11Texture2D* d3dTexture);
void GLShareTearDown();

}  // namespace graphics
