// The poses the host's stand-in companion application requests, read from a small JSON
// file, and the store values that make the bridge report them.
//
// File format (every member optional; camera fields left out are 0):
//   {
//     "active": true,                      connection flag, 1 or 0 under the pose channel
//     "sessionId": 7, "targetFrameRate": 60, "frameBufferLength": 2,
//     "cameras": [
//       { "id": 101, "width": 640, "height": 360, "projectionType": 0,
//         "projectionMatrix": [16 numbers], "nearClipPlane": 0.3, "farClipPlane": 1000,
//         "verticalFov": 60, "orthographicSize": 5, "positionLocal": [x, y, z],
//         "rotationLocal": [x, y, z, w], "depthEncodingType": 0 }
//     ]
//   }
// "id" also accepts the unsigned reading of a 32-bit pattern (2265301832 for 0x8705C348).
// Unknown member names are refused, so that a misspelt field is not silently 0.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "capture_protocol/bridge_key_schema.h"
#include "murven_capture.h"

namespace host {

// The most cameras the plugin accepts in one request: a poses file may name no more.
inline constexpr auto kMaxRequestedCameras = static_cast<std::size_t>(bridge_protocol::schema::kMaxRequestedCameras);

struct RequestedPoses {
    bool active = true;
    int32_t sessionId = 0;
    int32_t targetFrameRate = 60;
    int32_t frameBufferLength = 0;
    std::vector<RequestedCamera> cameras;
};

// One value to put in the bridge's store, as the companion application would.
struct StoreSeed {
    std::string key;
    std::vector<unsigned char> bytes;
    uint32_t kind = 0;
};

std::expected<RequestedPoses, std::string> ParseRequestedPoses(std::string_view jsonText);

// The connection flag and every value of the pose request the bridge protocol reads.
std::vector<StoreSeed> SeedsFor(const RequestedPoses& poses);

// Makes the poses request `count` cameras: the poses' own cameras in turn, each repeat
// with an id of its own (one above the highest so far) and moved one unit to the right,
// so that no two cameras are the same. Poses without cameras are left as they are.
void RepeatCameras(RequestedPoses& poses, std::size_t count);

// Two cameras, used when no file is given.
std::string_view DefaultRequestedPosesJson();

}  // namespace host
