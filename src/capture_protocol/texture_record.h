// The 56-byte value written under a texture key. The bridge runtime reads it by byte
// offset, so the layout is pinned below; it carries the texture pointer without a
// reference of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d11.h"

namespace bridge_protocol {

struct TextureRecord {
    int32_t textureType = 0;
    uint32_t reserved0 = 0;
    ID3D11Texture2D* nativeTexture = nullptr;
    uint64_t reserved1 = 0;
    uint64_t reserved2 = 0;
    int32_t marker = 1;  // its meaning is the runtime's; always 1
    int32_t format = 0;  // the texture's DXGI_FORMAT
    uint32_t reserved3 = 0;
    int32_t width = 0;   // the render buffer's, not the texture description's
    int32_t height = 0;
    uint32_t reserved4 = 0;
};

static_assert(sizeof(TextureRecord) == 56);
static_assert(offsetof(TextureRecord, textureType) == 0);
static_assert(offsetof(TextureRecord, nativeTexture) == 8);
static_assert(offsetof(TextureRecord, reserved1) == 16);
static_assert(offsetof(TextureRecord, reserved2) == 24);
static_assert(offsetof(TextureRecord, marker) == 32);
static_assert(offsetof(TextureRecord, format) == 36);
static_assert(offsetof(TextureRecord, width) == 44);
static_assert(offsetof(TextureRecord, height) == 48);
static_assert(offsetof(TextureRecord, reserved4) == 52);

}  // namespace bridge_protocol
