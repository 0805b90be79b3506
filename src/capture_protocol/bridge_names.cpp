/*
 * Builds channel names as owned strings and texture keys in a caller's fixed buffer, with no state
 * shared between calls.
 */
#include "capture_protocol/bridge_names.h"

#include <charconv>
#include <cstring>

namespace bridge_protocol {

std::string FrameChannel(std::string_view sourceName) {
    std::string channel;
    channel.reserve(kFrameChannel.size() + 1 + sourceName.size());
    channel.append(kFrameChannel).append(".");
    // Only ASCII a to z change, whatever the locale, so "cam_1" becomes "CAM_1" and UTF-8 bytes
    // pass through intact.
    for (const char c : sourceName) channel.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return channel;
}

std::string PoseChannel(std::string_view sourceName) {
    std::string channel;
    channel.reserve(kPoseChannel.size() + 1 + sourceName.size());
    channel.append(kPoseChannel).append(".").append(sourceName);
    return channel;
}

bool FormTextureKey(uint32_t cameraIndex, TextureKind kind, TextureKey& out) {
    std::string_view prefix;
    switch (kind) {
        case Color: prefix = "frame.texture"; break;
        case Depth: prefix = "frame.dtexture"; break;
        // Returns before the buffer is touched, so out keeps its earlier text and size.
        default: return false;
    }
    char* const begin = out.text.data();
    std::memcpy(begin, prefix.data(), prefix.size());
    // Room is left for all ten digits of an index and the terminator.
    char* const end = std::to_chars(begin + prefix.size(), begin + out.text.size() - 1, cameraIndex).ptr;
    *end = '\0';
    // The size leaves out the terminator: Color with index 12 gives "frame.texture12" and 15.
    out.size = static_cast<std::size_t>(end - begin);
    return true;
}

}  // namespace bridge_protocol
