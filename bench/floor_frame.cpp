/*
 * Prepares a frame's bridge calls once, then replays them. The constructor copies the frame's
 * values, fills the texture records and keys, and ties them together in calls_, whose entries
 * point into the other members. Send only walks that list; SendWithLibraryCalls also repeats the
 * cast and texture description for each record and refreshes its format before sending it.
 */
#include "floor_frame.h"

#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/bridge_names.h"
#include "graphics/plom_library.h"

namespace bench {

namespace schema = bridge_protocol::schema;

// calls_ holds addresses of this object's own members, so the object must stay where it was built
// and its vectors must not grow afterwards.
FloorFrame::FloorFrame(const RenderFrame& frame)
    : sessionId_(frame.sessionId),
      cameraCount_(frame.cameraCount),
      metadata_(frame.metadata),
      cameras_(frame.cameras, frame.cameras + frame.cameraCount),
      channel_(bridge_protocol::FrameChannel(schema::kSourceName)) {
    // Every pointer below is taken once the vectors holding the pointed-to values are full.
    for (uint32_t b = 0; b < frame.bindingCount; ++b) {
        // Colour comes before depth here and in the key loop below, because records and keys are
        // matched by position alone.
        for (uint32_t id : {frame.bindings[b].colorTextureId, frame.bindings[b].depthTextureId}) {
            const std::shared_ptr<vun::plom::Resource>& resource = frame.context->resources.at(id);
            const auto buffer = std::dynamic_pointer_cast<vun::plom::RenderBufferDX11>(resource);
            // Holding the shared pointer keeps the resource alive for as long as the raw texture
            // pointer beside it is used.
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
    for (const schema::KeySuffix& key : schema::kFrameBaseKeys)
        keys_.push_back(std::string(schema::kFrameBase).append(key.suffix));
    for (int32_t i = 0; i < cameraCount_; ++i) {
        const std::string prefix = bridge_protocol::CameraKeyPrefix(schema::kFrameBase, static_cast<uint32_t>(i));
        for (const auto& field : schema::kFrameCameraFields) keys_.push_back(prefix + field.suffix);
    }
    for (uint32_t b = 0; b < frame.bindingCount; ++b) {
        keys_.push_back(std::string(schema::kColorTextureKeyPrefix) + std::to_string(frame.bindings[b].cameraIndex));
        keys_.push_back(std::string(schema::kDepthTextureKeyPrefix) + std::to_string(frame.bindings[b].cameraIndex));
    }
    keys_.push_back(schema::kPublishKey.key);

    std::size_t key = 0;
    // Each call takes the next key, so values must be added in the order the keys were pushed.
    // With 3 cameras and 3 bindings, keys 0 to 2 are the base values, 3 to 44 the cameras, 45 to
    // 50 the records and 51 the publish.
    auto add = [&](const void* data, std::size_t size, uint32_t kind) {
        calls_.push_back({keys_[key++].c_str(), data, static_cast<uint32_t>(size), kind});
    };
    add(&sessionId_, sizeof sessionId_, schema::kSessionIdKey.kind);
    add(&cameraCount_, sizeof cameraCount_, schema::kCameraCountKey.kind);
    add(metadata_.data(), metadata_.size(), schema::kMetadataKey.kind);
    for (const CameraDesc& camera : cameras_) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&camera);
        // The bytes are read from the copy in cameras_, so the caller's camera array is not needed
        // after construction.
        for (const auto& field : schema::kFrameCameraFields) add(bytes + field.offset, field.size, field.kind);
    }
    for (const auto& record : records_) add(&record, sizeof record, schema::texture_record::kKind);
    add(channel_.data(), channel_.size(), schema::kPublishKey.kind);
}

bool FloorFrame::SendWithLibraryCalls(bridge_sdk::ZamSDKSetFn set) {
    // The records sit just before the single publish call: 52 calls less 6 records less 1 gives
    // 45.
    const std::size_t firstRecord = calls_.size() - records_.size() - 1;
    bool ok = true;
    for (std::size_t c = 0; c < calls_.size(); ++c) {
        const Call& call = calls_[c];
        if (c >= firstRecord && c - firstRecord < records_.size()) {
            const TextureSource& source = sources_[c - firstRecord];
            ok &= vun::plom::CastRenderBuffer(source.resource) != nullptr;
            D3D11_TEXTURE2D_DESC desc{};
            source.texture->GetDesc(&desc);
            // call.data points at this same record, so the format has to be written before the set
            // call below.
            records_[c - firstRecord].format = static_cast<int32_t>(desc.Format);
        }
        // The &= does not short-circuit, so a failed call still lets the rest go out.
        ok &= set(call.key, call.data, call.size, call.kind) != 0;
    }
    return ok;
}

}  // namespace bench
