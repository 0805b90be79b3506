// Channel names and per-call keys of the bridge store. A texture key is formed on each
// call into a buffer on the caller's stack, so SetTexture allocates nothing; the channel
// names are formed once per protocol.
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

// A text formed for one call. It lives in the object itself, except for a text longer
// than the inline room (only an unusually long source name makes one), which goes to the
// heap rather than being cut.
class FormedText {
public:
    static constexpr std::size_t kInlineCapacity = 96;

    FormedText() = default;
    FormedText(const FormedText&) = delete;
    FormedText& operator=(const FormedText&) = delete;

    // Throws only for want of memory, and only past the inline room.
    void Append(std::string_view part);
    // The last `count` characters with a to z turned upper case.
    void UpperTail(std::size_t count);

    const char* c_str() const { return overflow_.empty() ? inline_.data() : overflow_.c_str(); }
    std::size_t size() const { return size_; }

private:
    char* data() { return overflow_.empty() ? inline_.data() : overflow_.data(); }

    std::array<char, kInlineCapacity> inline_{};
    std::size_t size_ = 0;
    std::string overflow_;
};

// "ZAM.MURVEN.<SOURCE>": the source name with ASCII letters upper-cased.
void FormFrameChannel(std::string_view sourceName, FormedText& out);
// "ZAM.MURVENPOSE.<source>": the source name unchanged.
void FormPoseChannel(std::string_view sourceName, FormedText& out);

// "frame.texture<n>" for the colour texture, "frame.dtexture<n>" for the depth texture.
struct TextureKey {
    std::array<char, 32> text{};
    std::size_t size = 0;
    const char* c_str() const { return text.data(); }
};
// False for a kind other than Color and Depth.
bool FormTextureKey(uint32_t cameraIndex, TextureKind kind, TextureKey& out);

}  // namespace bridge_protocol
