#include "floor_frame.h"

#include "capture_protocol/bridge_camera_fields.h"
#include "graphics/plom_library.h"

namespace bench {

FloorFrame::FloorFrame(const RenderFrame& frame)
    : sessionId_(frame.sessionId),
      cameraCount_(frame.cameraCount),
      metadata_(frame.metadata),
      cameras_(frame.cameras, frame.cameras + frame.cameraCount) {
    // Every pointer below is taken once the vectors holding the pointed-to values are full.
    for (uint32_t b = 0; b < frame.bindingCount; ++b) {
        for (uint32_t id : {frame.bindings[b].colorTextureId, frame.bindings[b].depthTextureId}) {
            const std::shared_ptr<vun::plom::Resource>& resource = frame.context->resources.at(id);
            const auto buffer = std::dynamic_pointer_cast<vun::plom::RenderBufferDX11>(resource);
            sources_.push_back({resource, buffer->texture()});
            D3D11_TEXTURE2D_DESC desc{};
            buffer->texture()->GetDesc(&desc);
            bridge_protocol::TextureRecord& record = records_.emplace_back();
            record.nativeTexture = buffer->texture();
            record.format = static_cast<int32_t>(desc.Format);
            record.width = buffer->width();
            record.height = buffer->height();
        }
    }
    keys_ = {"frame.sessionid", "frame.cameracount", "frame.metadata"};
    for (int32_t i = 0; i < cameraCount_; ++i) {
        for (const auto& field : bridge_protocol::kFrameCameraFields) {
            keys_.push_back("frame.cameras.camera" + std::to_string(i) + field.suffix);
        }
    }
    for (uint32_t b = 0; b < frame.bindingCount; ++b) {
        keys_.push_back("frame.texture" + std::to_string(frame.bindings[b].cameraIndex));
        keys_.push_back("frame.dtexture" + std::to_string(frame.bindings[b].cameraIndex));
    }
    keys_.push_back("publish");

    std::size_t key = 0;
    auto add = [&](const void* data, std::size_t size, uint32_t kind) {
        calls_.push_back({keys_[key++].c_str(), data, static_cast<uint32_t>(size), kind});
    };
    add(&sessionId_, sizeof sessionId_, bridge_sdk::kind::Int32);
    add(&cameraCount_, sizeof cameraCount_, bridge_sdk::kind::Int32);
    add(metadata_.data(), metadata_.size(), bridge_sdk::kind::Text);
    for (const CameraDesc& camera : cameras_) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&camera);
        for (const auto& field : bridge_protocol::kFrameCameraFields) add(bytes + field.offset, field.size, field.kind);
    }
    for (const auto& record : records_) add(&record, sizeof record, bridge_sdk::kind::TextureRecord);
    add(channel_.data(), channel_.size(), bridge_sdk::kind::Text);
}

bool FloorFrame::SendWithLibraryCalls(bridge_sdk::ZamSDKSetFn set) {
    const std::size_t firstRecord = calls_.size() - records_.size() - 1;
    bool ok = true;
    for (std::size_t c = 0; c < calls_.size(); ++c) {
        const Call& call = calls_[c];
        if (c >= firstRecord && c - firstRecord < records_.size()) {
            const TextureSource& source = sources_[c - firstRecord];
            ok &= vun::plom::CastRenderBuffer(source.resource) != nullptr;
            D3D11_TEXTURE2D_DESC desc{};
            source.texture->GetDesc(&desc);
            records_[c - firstRecord].format = static_cast<int32_t>(desc.Format);
        }
        ok &= set(call.key, call.data, call.size, call.kind) != 0;
    }
    return ok;
}

}  // namespace bench
