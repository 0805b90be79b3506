/*
 * Passes frames through a locked deque and writes the oldest one to the bridge, building every key
 * anew. The mutex guards only the deque: Submit copies its frame before locking, and RenderEvent
 * writes after unlocking, so neither thread waits for the other's slow work. A frame leaves the
 * queue before it is written, so a failed write is not tried again.
 */
#include "naive_frame_path.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/bridge_names.h"
#include "graphics/plom_library.h"
#include "texture_record_of.h"

namespace bench {

namespace schema = bridge_protocol::schema;

void NaiveFramePath::Submit(const RenderFrame& frame) {
    Frame copy = Frame::From(frame);
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(copy));
}

bool NaiveFramePath::RenderEvent() {
    Frame frame;
    {
        std::lock_guard lock(mutex_);
        if (frames_.empty()) return false;
        // The move must come before the clear, which destroys every queued frame, the front one
        // included.
        frame = std::move(frames_.front());
        frames_.clear();
    }
    return WriteFrame(frame);
}

bool NaiveFramePath::WriteFrame(const Frame& frame) const {
    const std::string base(schema::kFrameBase);
    const auto under = [&base](std::string_view suffix) { return std::string(base).append(suffix); };
    const auto count = static_cast<int32_t>(frame.cameras.size());
    bool ok = true;
    ok &=
        Set(under(schema::kSessionIdKey.suffix), &frame.sessionId, sizeof frame.sessionId, schema::kSessionIdKey.kind);
    ok &= Set(under(schema::kCameraCountKey.suffix), &count, sizeof count, schema::kCameraCountKey.kind);
    ok &= Set(under(schema::kMetadataKey.suffix), frame.metadata.data(), frame.metadata.size(),
              schema::kMetadataKey.kind);
    // The camera infix goes into the format itself, as a naive path would spell it.
    static const std::string cameraKeyFormat = std::string("%s").append(schema::kCameraInfix).append("%d%s");
    // The infix is part of the format string, so it must hold no percent sign; the arguments fill
    // in the base, the camera index and the field's suffix, in that order.
    for (int32_t i = 0; i < count; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&frame.cameras[static_cast<std::size_t>(i)]);
        for (const schema::CameraField& field : schema::kFrameCameraFields) {
            // Room for 95 characters and the terminator; snprintf cuts a longer key short instead
            // of writing past the end.
            char key[96];
            std::snprintf(key, sizeof key, cameraKeyFormat.c_str(), base.c_str(), i, field.suffix);
            ok &= Set(std::string(key), bytes + field.offset, field.size, field.kind);
        }
    }

    for (const TextureBinding& binding : frame.bindings) {
        for (const auto& [id, prefix] : {std::pair{binding.colorTextureId, schema::kColorTextureKeyPrefix},
                                         std::pair{binding.depthTextureId, schema::kDepthTextureKeyPrefix}}) {
            const std::shared_ptr<vun::plom::Resource> resource = frame.context->resources[id];
            const auto buffer =
                std::dynamic_pointer_cast<vun::plom::RenderBufferDX11>(vun::plom::CastRenderBuffer(resource));
            // Passes over this texture alone; the binding's other texture and the later bindings
            // are still written.
            if (!buffer || buffer->texture() == nullptr) continue;
            const bridge_protocol::TextureRecord record = TextureRecordOf(*buffer);
            Set(std::string(prefix) + std::to_string(binding.cameraIndex), &record, sizeof record,
                schema::texture_record::kKind);
        }
    }

    const std::string channel = bridge_protocol::FrameChannel(sourceName_);
    Set(schema::kPublishKey.key, channel.data(), channel.size(), schema::kPublishKey.kind);
    return ok;
}

}  // namespace bench
