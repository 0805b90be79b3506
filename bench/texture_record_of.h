// A texture record as the baselines build it, from the render buffer and its texture's
// Direct3D description.
#pragma once

#include "capture_protocol/texture_record.h"
#include "graphics/plom_library.h"

namespace bench {

inline bridge_protocol::TextureRecord TextureRecordOf(const vun::plom::RenderBufferDX11& buffer) {
    D3D11_TEXTURE2D_DESC desc{};
    buffer.texture()->GetDesc(&desc);
    bridge_protocol::TextureRecord record;
    record.nativeTexture = buffer.texture();
    record.format = static_cast<int32_t>(desc.Format);
    record.width = buffer.width();
    record.height = buffer.height();
    return record;
}

}  // namespace bench
