#include "capture_protocol/bridge_key_cache.h"

#include <cstddef>
#include <utility>

namespace bridge_protocol {
namespace {

std::string Joined(std::string_view base, std::string_view suffix) {
    std::string key;
    key.reserve(base.size() + suffix.size());
    key.append(base).append(suffix);
    return key;
}

// What tells one cache from the other: its camera fields, the member that holds each of
// the keys under the base path, and whether its camera keys only grow.
template <typename Cache>
struct CacheShape;

template <>
struct CacheShape<FrameKeyCache> {
    static constexpr const auto& kFields = schema::kFrameCameraFields;
    static constexpr std::array<std::string FrameKeyCache::*, schema::kFrameBaseKeys.size()> kBaseKeyMembers = {
        &FrameKeyCache::sessionIdKey, &FrameKeyCache::cameraCountKey, &FrameKeyCache::metadataKey};
    static constexpr const auto& kBaseKeys = schema::kFrameBaseKeys;
    static constexpr bool kOnlyGrows = true;
};

template <>
struct CacheShape<PoseKeyCache> {
    static constexpr const auto& kFields = schema::kPoseCameraFields;
    static constexpr std::array<std::string PoseKeyCache::*, schema::kPoseBaseKeys.size()> kBaseKeyMembers = {
        &PoseKeyCache::sessionIdKey, &PoseKeyCache::targetFrameRateKey, &PoseKeyCache::frameBufferLengthKey};
    static constexpr const auto& kBaseKeys = schema::kPoseBaseKeys;
    static constexpr bool kOnlyGrows = false;
};

// Appends the key sets of cameras from cameraKeys.size() up to `count`. Each set is whole
// before it is appended, so a failure leaves only whole sets behind.
template <typename Keys, std::size_t N>
void AddCameraKeys(std::vector<Keys>& cameraKeys, std::string_view base, int32_t count,
                   const std::array<schema::CameraField, N>& fields) {
    if (count <= 0 || cameraKeys.size() >= static_cast<std::size_t>(count)) return;
    cameraKeys.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = cameraKeys.size(); i < static_cast<std::size_t>(count); ++i) {
        const std::string prefix = CameraKeyPrefix(base, static_cast<uint32_t>(i));
        Keys keys;
        for (std::size_t f = 0; f < N; ++f) keys[f] = Joined(prefix, fields[f].suffix);
        cameraKeys.push_back(std::move(keys));
    }
}

// The one refresh of both caches. A cache that only grows keeps its camera keys for a
// smaller count and adds the missing ones for a larger; the other is current only for
// exactly `count` cameras (never for a negative count) and otherwise rebuilds them all.
// The base path is emptied first and set once the base's own keys stand, so a build cut
// short by an allocation failure never looks current to the next call; camera key sets are
// judged by their number, and each is whole.
template <typename Cache>
void RefreshKeys(Cache& cache, std::string_view base, int32_t count) {
    using Shape = CacheShape<Cache>;
    const bool sameBase = cache.basePath == base;
    const std::size_t held = cache.cameraKeys.size();
    const bool camerasCurrent = Shape::kOnlyGrows ? count <= 0 || held >= static_cast<std::size_t>(count)
                                                  : count >= 0 && held == static_cast<std::size_t>(count);
    if (sameBase && camerasCurrent) return;
    ++cache.builds;
    if (!sameBase || !Shape::kOnlyGrows) {
        cache.basePath.clear();
        cache.cameraKeys.clear();
        for (std::size_t k = 0; k < Shape::kBaseKeys.size(); ++k) {
            cache.*Shape::kBaseKeyMembers[k] = Joined(base, Shape::kBaseKeys[k].suffix);
        }
        cache.basePath.assign(base);
    }
    AddCameraKeys(cache.cameraKeys, base, count, Shape::kFields);
}

}  // namespace

void FrameKeyCache::Refresh(std::string_view base, int32_t count) { RefreshKeys(*this, base, count); }

void PoseKeyCache::Refresh(std::string_view base, int32_t count) { RefreshKeys(*this, base, count); }

}  // namespace bridge_protocol
