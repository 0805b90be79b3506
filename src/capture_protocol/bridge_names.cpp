#include "capture_protocol/bridge_names.h"

#include <charconv>
#include <cstring>

namespace bridge_protocol {

void FormedText::Append(std::string_view part) {
    if (overflow_.empty() && size_ + part.size() < kInlineCapacity) {
        std::memcpy(inline_.data() + size_, part.data(), part.size());
        size_ += part.size();
        inline_[size_] = '\0';
        return;
    }
    if (overflow_.empty()) overflow_.assign(inline_.data(), size_);
    overflow_.append(part);
    size_ = overflow_.size();
}

void FormedText::UpperTail(std::size_t count) {
    char* text = data();
    for (std::size_t i = size_ - count; i < size_; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
}

void FormFrameChannel(std::string_view sourceName, FormedText& out) {
    out.Append(kFrameChannel);
    out.Append(".");
    out.Append(sourceName);
    out.UpperTail(sourceName.size());
}

void FormPoseChannel(std::string_view sourceName, FormedText& out) {
    out.Append(kPoseChannel);
    out.Append(".");
    out.Append(sourceName);
}

bool FormTextureKey(uint32_t cameraIndex, TextureKind kind, TextureKey& out) {
    std::string_view prefix;
    switch (kind) {
        case Color: prefix = "frame.texture"; break;
        case Depth: prefix = "frame.dtexture"; break;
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

}  // namespace bridge_protocol
