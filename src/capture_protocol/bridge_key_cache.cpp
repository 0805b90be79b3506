#include "capture_protocol/bridge_key_cache.h"

#include <charconv>
#include <utility>

namespace bridge_protocol {
namespace {

std::string Joined(std::string_view base, std::string_view suffix) {
    std::string key;
    key.reserve(base.size() + suffix.size());
    key.append(base).append(suffix);
    return key;
}

bool IsCurrent(const std::string& basePath, std::size_t sets, std::string_view base, int32_t count) {
    return count >= 0 && basePath == base && sets == static_cast<std::size_t>(count);
}

// Appends the key sets of cameras from cameraKeys.size() up to `count`. Each set is whole
// before it is appended, so a failure leaves only whole sets behind.
template <typename Keys, std::size_t N>
void AddCameraKeys(std::vector<Keys>& cameraKeys, std::string_view base, int32_t count,
                   const std::array<CameraField, N>& fields) {
    if (count <= 0 || cameraKeys.size() >= static_cast<std::size_t>(count)) return;
    cameraKeys.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = cameraKeys.size(); i < static_cast<std::size_t>(count); ++i) {
        const std::string prefix = CameraKeyPrefix(base, static_cast<uint32_t>(i));
        Keys keys;
        for (std::size_t f = 0; f < N; ++f) keys[f] = Joined(prefix, fields[f].suffix);
        cameraKeys.push_back(std::move(keys));
    }
}

}  // namespace

std::string CameraKeyPrefix(std::string_view base, uint32_t index) {
    constexpr std::string_view kCameras = ".cameras.camera";
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    std::string prefix;
    prefix.reserve(base.size() + kCameras.size() + static_cast<std::size_t>(end - digits));
    prefix.append(base).append(kCameras).append(digits, end);
    return prefix;
}

// The base path is emptied first and set once the base's own keys stand, so a build cut
// short by an allocation failure never looks current to the next call.
void FrameKeyCache::Refresh(std::string_view base, int32_t count) {
    const bool newBase = basePath != base;
    if (!newBase && (count <= 0 || cameraKeys.size() >= static_cast<std::size_t>(count))) return;
    ++builds;
    if (newBase) {
        basePath.clear();
        cameraKeys.clear();
        sessionIdKey = Joined(base, ".sessionid");
        cameraCountKey = Joined(base, ".cameracount");
        metadataKey = Joined(base, ".metadata");
        basePath.assign(base);
    }
    AddCameraKeys(cameraKeys, base, count, kFrameCameraFields);
}

void PoseKeyCache::Refresh(std::string_view base, int32_t count) {
    if (IsCurrent(basePath, cameraKeys.size(), base, count)) return;
    basePath.clear();
    ++builds;
    sessionIdKey = Joined(base, ".sessionid");
    targetFrameRateKey = Joined(base, ".targetframerate");
    frameBufferLengthKey = Joined(base, ".framebufferlength");
    cameraKeys.clear();
    AddCameraKeys(cameraKeys, base, count, kPoseCameraFields);
    basePath.assign(base);
}

}  // namespace bridge_protocol
