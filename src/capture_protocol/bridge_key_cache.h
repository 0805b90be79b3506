// Key strings of the bridge store for one base path. The frame path writes 3 + 14 keys per
// camera every frame; building them ahead keeps string formatting and allocation out of
// it. A camera's keys depend on its index only, so the frame keys grow to the most cameras
// a frame has had and are never rebuilt for a change of count: frames whose camera count
// alternates cost nothing. The pose keys are rebuilt for each change of count.
//
// Each cache belongs to one operation on one thread and has no lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture_protocol/bridge_camera_fields.h"

namespace bridge_protocol {

// One key per camera value, in the order of the matching field table.
using CameraFrameKeys = std::array<std::string, kFrameCameraFields.size()>;
using CameraPoseKeys = std::array<std::string, kPoseCameraFields.size()>;

// The keys SubmitFrame writes.
struct FrameKeyCache {
    std::string basePath;
    std::vector<CameraFrameKeys> cameraKeys;
    std::string sessionIdKey;
    std::string cameraCountKey;
    std::string metadataKey;
    uint64_t builds = 0;  // how often keys were built: for a new base, or for more cameras

    // Leaves the keys of `base` for at least `count` cameras (none for a count below 1):
    // builds them all for a new base, else adds only the cameras not yet held. Throws only
    // for want of memory; a base cut short is then marked stale, and cameras added before
    // the failure are whole.
    void Refresh(std::string_view base, int32_t count);
};

// The keys GetRequestedFrame reads.
struct PoseKeyCache {
    std::string basePath;
    std::vector<CameraPoseKeys> cameraKeys;
    std::string sessionIdKey;
    std::string targetFrameRateKey;
    std::string frameBufferLengthKey;
    uint64_t builds = 0;

    // Rebuilds every key unless they were built for `base` and exactly `count` cameras.
    // A count below 1 leaves no camera keys, and a negative one never matches. Throws only
    // for want of memory, and then leaves the cache marked stale.
    void Refresh(std::string_view base, int32_t count);
};

// "<base>.cameras.camera<index>": the prefix of every key of one camera.
std::string CameraKeyPrefix(std::string_view base, uint32_t index);

}  // namespace bridge_protocol
