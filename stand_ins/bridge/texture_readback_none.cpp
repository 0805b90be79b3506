// Without the system's Direct3D there is nothing to read a texture with.
#include "texture_readback.h"

namespace zam_stand_in {

struct TextureReadback::State {};

TextureReadback::TextureReadback() = default;
TextureReadback::~TextureReadback() = default;
void TextureReadback::SetDevice(void*) {}
void TextureReadback::Release() {}
void TextureReadback::Read(void*, ZamStandInPixel& out) { out.status = ZamStandInPixelUnsupported; }

}  // namespace zam_stand_in
