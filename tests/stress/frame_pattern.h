// Frames whose every byte follows from their session id, so that the render side can tell
// which frame it was handed and whether it arrived intact, without a shared record.
//
// The session id carries the capture's generation and the frame's number within it:
// generation in bits 21..30, sequence number (from 1) in bits 0..20.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "murven_capture.h"

namespace stress {

inline constexpr int kSequenceBits = 21;
inline constexpr uint32_t kMaxSequence = (1u << kSequenceBits) - 1;
inline constexpr uint32_t kGenerationSlots = 1024;

inline constexpr uint32_t kMaxCameras = 8;
inline constexpr uint32_t kMaxBindings = 8;
inline constexpr uint32_t kMaxMetadata = 4096;

// Texture ids the frames bind: colour 0..7, depth 100..107.
inline constexpr uint32_t kDepthIdBase = 100;

inline int32_t SessionIdOf(uint32_t generation, uint32_t sequence) {
    return static_cast<int32_t>(((generation % kGenerationSlots) << kSequenceBits) | (sequence & kMaxSequence));
}
inline uint32_t SlotOf(int32_t sessionId) { return static_cast<uint32_t>(sessionId) >> kSequenceBits; }
inline uint32_t SequenceOf(int32_t sessionId) { return static_cast<uint32_t>(sessionId) & kMaxSequence; }

inline uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Shape {
    uint32_t cameras;
    uint32_t bindings;
    uint32_t metadataLength;
};

inline Shape ShapeOf(int32_t sessionId) {
    const uint64_t h = Mix(static_cast<uint32_t>(sessionId));
    return {static_cast<uint32_t>(h % (kMaxCameras + 1)), static_cast<uint32_t>((h >> 8) % (kMaxBindings + 1)),
            static_cast<uint32_t>((h >> 16) % (kMaxMetadata + 1))};
}

inline CameraDesc CameraOf(int32_t sessionId, uint32_t index) {
    CameraDesc camera{};
    const auto salt = static_cast<int32_t>(index);
    camera.id = sessionId;
    camera.frameIndex = salt;
    camera.width = sessionId ^ salt;
    camera.height = salt * 7;
    camera.projectionType = static_cast<int32_t>(Mix(static_cast<uint64_t>(sessionId) * 16 + index));
    for (int k = 0; k < 16; ++k) camera.projectionMatrix[k] = static_cast<float>(k + salt);
    camera.nearClipPlane = 0.5f;
    camera.farClipPlane = static_cast<float>(salt);
    camera.lossyScale[2] = static_cast<float>(salt);
    camera.depthEncodingType = ~sessionId;
    return camera;
}

// The letters a to z over and over, past the longest metadata: every frame's text is one
// slice of it, so that building and checking a frame cost a copy and a compare.
inline const std::string& Letters() {
    static const std::string letters = [] {
        std::string text;
        for (uint32_t j = 0; j < kMaxMetadata + 26; ++j) text.push_back(static_cast<char>('a' + j % 26));
        return text;
    }();
    return letters;
}

inline std::string_view MetadataOf(int32_t sessionId) {
    return std::string_view(Letters()).substr(static_cast<uint32_t>(sessionId) * 31u % 26u,
                                              ShapeOf(sessionId).metadataLength);
}

inline TextureBinding BindingOf(int32_t sessionId, uint32_t index) {
    return {static_cast<uint32_t>(sessionId) % 16u + index, index, kDepthIdBase + index};
}

// The script side's frame: its own buffers, reused from frame to frame like a game's.
class FrameBuilder {
public:
    RenderFrame Build(int32_t sessionId, MurvenResourceContext* context) {
        const Shape shape = ShapeOf(sessionId);
        cameras_.clear();
        for (uint32_t i = 0; i < shape.cameras; ++i) cameras_.push_back(CameraOf(sessionId, i));
        metadata_.assign(MetadataOf(sessionId));
        bindings_.clear();
        for (uint32_t k = 0; k < shape.bindings; ++k) bindings_.push_back(BindingOf(sessionId, k));
        RenderFrame frame{};
        frame.sessionId = sessionId;
        frame.cameras = cameras_.empty() ? nullptr : cameras_.data();
        frame.cameraCount = static_cast<int32_t>(cameras_.size());
        frame.metadata = metadata_.c_str();
        frame.context = bindings_.empty() ? nullptr : context;
        frame.bindings = bindings_.empty() ? nullptr : bindings_.data();
        frame.bindingCount = static_cast<uint32_t>(bindings_.size());
        return frame;
    }

    // Overwrites what the last frame pointed at: a plugin that kept a pointer into the
    // caller's buffers would send these bytes instead of the frame's.
    void Scribble() {
        for (CameraDesc& camera : cameras_) camera.id = -1;
        std::memset(metadata_.data(), '#', metadata_.size());
        for (TextureBinding& binding : bindings_) binding.cameraIndex = 0xDEAD;
    }

private:
    std::vector<CameraDesc> cameras_;
    std::string metadata_;
    std::vector<TextureBinding> bindings_;
};

// True when the cameras and metadata are exactly those of the frame `sessionId`.
inline bool FrameIntact(int32_t sessionId, const std::vector<CameraDesc>& cameras, const std::string& metadata) {
    const Shape shape = ShapeOf(sessionId);
    if (cameras.size() != shape.cameras) return false;
    for (uint32_t i = 0; i < shape.cameras; ++i) {
        const CameraDesc expected = CameraOf(sessionId, i);
        if (std::memcmp(&expected, &cameras[i], sizeof expected) != 0) return false;
    }
    return metadata == MetadataOf(sessionId);
}

}  // namespace stress
