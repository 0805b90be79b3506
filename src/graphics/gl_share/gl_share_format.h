// The format conversion a caller of GLShareTexture makes: GLFormatToDXGI, and a line on
// the debugger output when the format has no DXGI counterpart. The 0 is still meant to
// be passed on, so that creating the shared texture fails and says so.
#pragma once

#include <cstdint>

namespace graphics {

uint32_t GLFormatToDXGIForSharing(uint32_t glInternalFormat);

}  // namespace graphics
