// The value written under a texture key. The bridge runtime reads it by byte offset, so
// the layout is the schema's and is pinned to it below; it carries the texture pointer
// without a reference of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture_protocol/bridge_key_schema.h"
#include "platform/d3d11.h"

namespace bridge_protocol {

struct TextureRecord {
    int32_t textureType = 0;
    uint32_t reserved0 = 0;
    ID3D11Texture2D* nativeTexture = nullptr;
    uint64_t reserved1 = 0;
    uint64_t reserved2 = 0;
    int32_t marker = schema::texture_record::kMarker;
    int32_t format = 0;  // the texture's DXGI_FORMAT
    uint32_t reserved3 = 0;
    int32_t width = 0;  // the render buffer's, not the texture description's
    int32_t height = 0;
    uint32_t reserved4 = 0;
};

static_assert(sizeof(TextureRecord) == schema::texture_record::kSize);
static_assert(offsetof(TextureRecord, textureType) == schema::texture_record::kTextureTypeOffset);
static_assert(offsetof(TextureRecord, nativeTexture) == schema::texture_record::kNativeTextureOffset);
static_assert(offsetof(TextureRecord, marker) == schema::texture_record::kMarkerOffset);
static_assert(offsetof(TextureRecord, format) == schema::texture_record::kFormatOffset);
static_assert(offsetof(TextureRecord, width) == schema::texture_record::kWidthOffset);
static_assert(offsetof(TextureRecord, height) == schema::texture_record::kHeightOffset);
// The reserved members are the schema's reserved bytes, in order.
static_assert(offsetof(TextureRecord, reserved0) == schema::texture_record::kReserved[0].offset);
static_assert(offsetof(TextureRecord, reserved1) == schema::texture_record::kReserved[1].offset);
static_assert(offsetof(TextureRecord, reserved2) == schema::texture_record::kReserved[2].offset);
static_assert(offsetof(TextureRecord, reserved3) == schema::texture_record::kReserved[3].offset);
static_assert(offsetof(TextureRecord, reserved4) == schema::texture_record::kReserved[4].offset);

}  // namespace bridge_protocol
