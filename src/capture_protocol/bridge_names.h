// Names formed from the key schema: the two channel names of a source, a camera's key
// prefix and the texture keys. The channel names are formed once per protocol; a texture
// key is formed on each call into a buffer on the caller's stack, so SetTexture allocates
// nothing. Header-only, like the schema, so that the host forms the same names.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "capture_protocol/bridge_key_schema.h"
#include "murven_capture.h"

namespace bridge_protocol {

// The frame channel, a separator, then the source name with its ASCII letters upper-cased.
inline std::string FrameChannel(std::string_view sourceName) {
    std::string channel;
    channel.reserve(schema::kFrameChannel.size() + 1 + sourceName.size());
    channel.append(schema::kFrameChannel).push_back(schema::kChannelSeparator);
    for (const char c : sourceName) channel.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return channel;
}

// The pose channel, a separator, then the source name unchanged.
inline std::string PoseChannel(std::string_view sourceName) {
    std::string channel;
    channel.reserve(schema::kPoseChannel.size() + 1 + sourceName.size());
    channel.append(schema::kPoseChannel).push_back(schema::kChannelSeparator);
    channel.append(sourceName);
    return channel;
}

// The base, the camera infix, then the index in decimal: the prefix of every key of one camera.
inline std::string CameraKeyPrefix(std::string_view base, uint32_t index) {
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    std::string prefix;
    prefix.reserve(base.size() + schema::kCameraInfix.size() + static_cast<std::size_t>(end - digits));
    // By length, not by iterator pair: GCC 12 reads the inlined iterator form as an overlapping copy.
    prefix.append(base).append(schema::kCameraInfix).append(digits, static_cast<std::size_t>(end - digits));
    return prefix;
}

// The colour or depth texture prefix followed by the camera index in decimal.
struct TextureKey {
    std::array<char, 32> text{};
    std::size_t size = 0;
    const char* c_str() const { return text.data(); }
};

// False for a kind other than Color and Depth.
inline bool FormTextureKey(uint32_t cameraIndex, TextureKind kind, TextureKey& out) {
    std::string_view prefix;
    switch (kind) {
        case Color: prefix = schema::kColorTextureKeyPrefix; break;
        case Depth: prefix = schema::kDepthTextureKeyPrefix; break;
        default: return false;
    }
    char* const begin = out.text.data();
    std::memcpy(begin, prefix.data(), prefix.size());
    // Room is left for all ten digits of an index and the terminator.
    char* const end = std::to_chars(begin + prefix.size(), begin + out.text.size() - 1, cameraIndex).ptr;
    *end = '\0';
    out.size = static_cast<std::size_t>(end - begin);
    return true;
}
static_assert(schema::kDepthTextureKeyPrefix.size() + 10 < sizeof(TextureKey::text));

}  // namespace bridge_protocol
