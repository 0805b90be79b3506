// Channel names and per-call keys of the bridge store. The channel names are formed once
// per protocol; a texture key is formed on each call into a buffer on the caller's stack,
// so SetTexture allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "murven_capture.h"

namespace bridge_protocol {

inline constexpr std::string_view kFrameChannel = "ZAM.MURVEN";
inline constexpr std::string_view kPoseChannel = "ZAM.MURVENPOSE";
// The pose channel followed by ".active": one key for every source.
inline constexpr const char* kConnectionFlagKey = "ZAM.MURVENPOSE.active";
inline constexpr const char* kPublishKey = "publish";
inline constexpr const char* kPoseRequestKey = "requestedpose";
inline constexpr const char* kPoseCameraCountKey = "requestedpose.cameracount";
inline constexpr const char* kAudioKey = "ZAM.audio";
inline constexpr std::string_view kFrameBase = "frame";
inline constexpr std::string_view kPoseBase = "requestedpose";

// "ZAM.MURVEN.<SOURCE>": the source name with ASCII letters upper-cased.
std::string FrameChannel(std::string_view sourceName);
// "ZAM.MURVENPOSE.<source>": the source name unchanged.
std::string PoseChannel(std::string_view sourceName);

// "frame.texture<n>" for the colour texture, "frame.dtexture<n>" for the depth texture.
struct TextureKey {
    std::array<char, 32> text{};
    std::size_t size = 0;
    const char* c_str() const { return text.data(); }
};
// False for a kind other than Color and Depth.
bool FormTextureKey(uint32_t cameraIndex, TextureKind kind, TextureKey& out);

}  // namespace bridge_protocol
