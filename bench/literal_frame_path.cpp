/*
 * Queues a copy of each submitted frame and, in the render event, turns the oldest one into bridge
 * writes. SubmitFrame writes the session, count, metadata and camera fields, SetTexture follows
 * twice for each binding, and Publish comes last, so the channel is announced after the values it
 * covers. Only then is the queue emptied. A frame whose values fail to write stays at the front,
 * and the next event tries it again.
 */
#include "literal_frame_path.h"

#include <atomic>
#include <string_view>

#include "capture_protocol/bridge_key_schema.h"
#include "graphics/plom_library.h"
#include "texture_record_of.h"

namespace bench {
namespace {

namespace schema = bridge_protocol::schema;
using schema::kFrameCameraFields;

// The frame keys for one base path and one camera count, each a string of its own.
struct FrameKeys {
    std::string basePath;
    std::vector<std::array<std::string, kFrameCameraFields.size()>> cameraKeys;
    std::string sessionIdKey;
    std::string cameraCountKey;
    std::string metadataKey;

    // The number of key sets in cameraKeys doubles as the record of the count they were built for.
    // Going from 3 cameras to 2 therefore rebuilds all of the strings, while a repeated base and
    // count returns without touching them.
    void Refresh(std::string_view base, int32_t count) {
        if (basePath == base && static_cast<int64_t>(cameraKeys.size()) == count) return;
        basePath = base;
        sessionIdKey = basePath + std::string(schema::kSessionIdKey.suffix);
        cameraCountKey = basePath + std::string(schema::kCameraCountKey.suffix);
        metadataKey = basePath + std::string(schema::kMetadataKey.suffix);
        cameraKeys.clear();
        for (int32_t i = 0; i < count; ++i) {
            const std::string prefix = basePath + std::string(schema::kCameraInfix) + std::to_string(i);
            auto& keys = cameraKeys.emplace_back();
            // Keys are stored in the order of kFrameCameraFields, so SubmitFrame can use one index
            // for both the key and the field's offset, size and kind.
            for (std::size_t f = 0; f < kFrameCameraFields.size(); ++f) keys[f] = prefix + kFrameCameraFields[f].suffix;
        }
    }
};

class LiteralBridgeProtocol final : public LiteralProtocol {
public:
    LiteralBridgeProtocol(bridge_sdk::ZamSDKSetFn set, std::string sourceName)
        : set_(set), sourceName_(std::move(sourceName)) {}

    ErrorCode SubmitFrame(int32_t sessionId, const std::vector<CameraDesc>& cameras,
                          const std::string& metadata) override {
        if (!bridgeLoaded_.load()) return BridgeNotLoaded;
        const auto count = static_cast<int32_t>(cameras.size());
        keys_.Refresh(schema::kFrameBase, count);
        bool ok = true;
        // The &= does not short-circuit, so all three writes are tried even when the first fails.
        // The camera fields are written only when all three succeed.
        ok &= Set(keys_.sessionIdKey, &sessionId, sizeof sessionId, schema::kSessionIdKey.kind);
        ok &= Set(keys_.cameraCountKey, &count, sizeof count, schema::kCameraCountKey.kind);
        ok &= Set(keys_.metadataKey, metadata.data(), metadata.size(), schema::kMetadataKey.kind);
        if (!ok) return FrameWriteFailed;
        for (int32_t i = 0; i < count; ++i) {
            // Each field is taken straight from the camera's bytes, so the schema's offsets and
            // sizes must agree with the layout of CameraDesc.
            const auto* bytes = reinterpret_cast<const unsigned char*>(&cameras[static_cast<std::size_t>(i)]);
            const auto& keys = keys_.cameraKeys[static_cast<std::size_t>(i)];
            for (std::size_t f = 0; f < kFrameCameraFields.size(); ++f) {
                const auto& field = kFrameCameraFields[f];
                ok &= Set(keys[f], bytes + field.offset, field.size, field.kind);
            }
        }
        return ok ? Ok : FrameWriteFailed;
    }

    ErrorCode SetTexture(uint32_t cameraIndex, const std::shared_ptr<vun::plom::Resource>& resource,
                         TextureKind kind) override {
        if (!bridgeLoaded_.load()) return BridgeNotLoaded;
        if (!deviceBound_.load()) return GraphicsNotInitialized;
        // The cast gives null for a buffer of another type, and the shared_ptr it returns keeps
        // the buffer alive while its record is read.
        const auto buffer =
            std::dynamic_pointer_cast<vun::plom::RenderBufferDX11>(vun::plom::CastRenderBuffer(resource));
        if (!buffer || buffer->texture() == nullptr) return TextureUnavailable;
        const bridge_protocol::TextureRecord record = TextureRecordOf(*buffer);
        const std::string key =
            std::string(kind == Color ? schema::kColorTextureKeyPrefix : schema::kDepthTextureKeyPrefix) +
            std::to_string(cameraIndex);
        return Set(key, &record, sizeof record, schema::texture_record::kKind) ? Ok : TextureWriteFailed;
    }

    ErrorCode Publish() override {
        if (!bridgeLoaded_.load()) return BridgeNotLoaded;
        std::string channel(schema::kFrameChannel);
        channel += schema::kChannelSeparator;
        // Only ASCII a to z are raised, whatever the locale; a source named "cam_1" ends the
        // channel name as "CAM_1".
        for (char c : sourceName_) channel += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        const bool stored = Set(schema::kPublishKey.key, channel.data(), channel.size(), schema::kPublishKey.kind);
        return stored ? Ok : PublishFailed;
    }

private:
    bool Set(const std::string& key, const void* data, std::size_t size, uint32_t kind) const {
        return set_(key.c_str(), data, static_cast<uint32_t>(size), kind) != 0;
    }

    bridge_sdk::ZamSDKSetFn set_;
    std::string sourceName_;
    // Loaded and bound for the benchmark's whole life; read as the protocol reads its own.
    std::atomic<bool> bridgeLoaded_{true};
    std::atomic<bool> deviceBound_{true};
    FrameKeys keys_;
};

}  // namespace

std::unique_ptr<LiteralProtocol> MakeLiteralBridgeProtocol(bridge_sdk::ZamSDKSetFn set, std::string sourceName) {
    return std::make_unique<LiteralBridgeProtocol>(set, std::move(sourceName));
}

void LiteralFramePath::Submit(const RenderFrame& frame) { frames_.enqueue(CopiedFrame::From(frame)); }

bool LiteralFramePath::RenderEvent() {
    // peek leaves the frame in the queue, so the pointer holds until the pops below, and an early
    // return keeps the frame for the next event.
    CopiedFrame* frame = frames_.peek();
    if (frame == nullptr) return false;
    if (protocol_->SubmitFrame(frame->sessionId, frame->cameras, frame->metadata) != Ok) return false;
    for (const TextureBinding& binding : frame->bindings) {
        // The results are not looked at: a texture that is unavailable does not hold back the
        // other textures or the publish.
        protocol_->SetTexture(binding.cameraIndex, frame->context->resources[binding.colorTextureId], Color);
        protocol_->SetTexture(binding.cameraIndex, frame->context->resources[binding.depthTextureId], Depth);
    }
    protocol_->Publish();
    // Drops the frame just sent and whatever was queued behind it, including frames submitted
    // while this event ran. The frame pointer must not be used after this.
    while (frames_.pop()) {}
    return true;
}

}  // namespace bench
