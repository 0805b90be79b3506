#include "naive_frame_path.h"

#include <cstdio>

#include "capture_protocol/bridge_camera_fields.h"
#include "graphics/plom_library.h"
#include "texture_record_of.h"

namespace bench {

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
        frame = std::move(frames_.front());
        frames_.clear();
    }
    return WriteFrame(frame);
}

bool NaiveFramePath::WriteFrame(const Frame& frame) const {
    const std::string base = "frame";
    const auto count = static_cast<int32_t>(frame.cameras.size());
    bool ok = true;
    ok &= Set(base + ".sessionid", &frame.sessionId, sizeof frame.sessionId, bridge_sdk::kind::Int32);
    ok &= Set(base + ".cameracount", &count, sizeof count, bridge_sdk::kind::Int32);
    ok &= Set(base + ".metadata", frame.metadata.data(), frame.metadata.size(), bridge_sdk::kind::Text);
    for (int32_t i = 0; i < count; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&frame.cameras[static_cast<std::size_t>(i)]);
        for (const bridge_protocol::CameraField& field : bridge_protocol::kFrameCameraFields) {
            char key[96];
            std::snprintf(key, sizeof key, "%s.cameras.camera%d%s", base.c_str(), i, field.suffix);
            ok &= Set(std::string(key), bytes + field.offset, field.size, field.kind);
        }
    }

    for (const TextureBinding& binding : frame.bindings) {
        for (const auto& [id, prefix] : {std::pair{binding.colorTextureId, "frame.texture"},
                                         std::pair{binding.depthTextureId, "frame.dtexture"}}) {
            const std::shared_ptr<vun::plom::Resource> resource = frame.context->resources[id];
            const auto buffer =
                std::dynamic_pointer_cast<vun::plom::RenderBufferDX11>(vun::plom::CastRenderBuffer(resource));
            if (!buffer || buffer->texture() == nullptr) continue;
            const bridge_protocol::TextureRecord record = TextureRecordOf(*buffer);
            Set(prefix + std::to_string(binding.cameraIndex), &record, sizeof record, bridge_sdk::kind::TextureRecord);
        }
    }

    std::string channel = "ZAM.MURVEN." + sourceName_;
    for (std::size_t i = channel.size() - sourceName_.size(); i < channel.size(); ++i) {
        if (channel[i] >= 'a' && channel[i] <= 'z') channel[i] = static_cast<char>(channel[i] - 'a' + 'A');
    }
    Set("publish", channel.data(), channel.size(), bridge_sdk::kind::Text);
    return ok;
}

}  // namespace bench
