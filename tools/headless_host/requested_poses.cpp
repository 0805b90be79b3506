/*
 * Turns the JSON text of a poses file into a RequestedPoses, and that into a flat list of keys,
 * bytes and kinds for the bridge's store. ParseRequestedPoses picks a Read function by member
 * name; these check a value before writing it, and the first failure travels back up as a message
 * with the member's path. SeedsFor copies raw bytes, so its result does not depend on the poses
 * staying alive. RepeatCameras can enlarge a parsed request before it is seeded. The camera limit
 * is checked while parsing and not again later.
 */
#include "requested_poses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "bridge_sdk/bridge_runtime.h"
#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/bridge_names.h"
#include "json_reader.h"

namespace host {
namespace {

using json::Value;
namespace schema = bridge_protocol::schema;

// Has to satisfy ParseRequestedPoses just as a file would, down to the array lengths. The cameras
// differ in size, matrix, clip planes, pose and depth encoding, so a value taken from the wrong
// one can be told.
constexpr std::string_view kDefaultPoses = R"({
  "active": true,
  "sessionId": 1,
  "targetFrameRate": 60,
  "frameBufferLength": 2,
  "cameras": [
    { "id": 101, "width": 1280, "height": 720, "projectionType": 0,
      "projectionMatrix": [1.36, 0, 0, 0, 0, 2.41, 0, 0, 0, 0, -1.0006, -0.60018, 0, 0, -1, 0],
      "nearClipPlane": 0.3, "farClipPlane": 1000, "verticalFov": 45, "orthographicSize": 5,
      "positionLocal": [0, 1.6, -10], "rotationLocal": [0, 0, 0, 1], "depthEncodingType": 0 },
    { "id": 102, "width": 640, "height": 360, "projectionType": 0,
      "projectionMatrix": [0.97, 0, 0, 0, 0, 1.73, 0, 0, 0, 0, -1.002, -0.2002, 0, 0, -1, 0],
      "nearClipPlane": 0.1, "farClipPlane": 100, "verticalFov": 60, "orthographicSize": 5,
      "positionLocal": [3, 2, -6], "rotationLocal": [0.05, -0.26, 0.01, 0.96], "depthEncodingType": 1 }
  ]
})";

using Result = std::expected<void, std::string>;

// A double holds any 32-bit integer exactly, so the whole-number and range tests lose nothing.
// With acceptUnsigned the upper limit rises from 2147483647 to 4294967295; the lower limit stays.
Result ReadInt(const Value& value, const std::string& where, int32_t& out, bool acceptUnsigned = false) {
    const double n = value.AsNumber();
    const double low = std::numeric_limits<int32_t>::min();
    const double high = acceptUnsigned ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
    if (!value.IsNumber() || std::trunc(n) != n || n < low || n > high)
        return std::unexpected(where + " must be a 32-bit integer");
    // Converting a double above the int32_t range directly is undefined, so such a value passes
    // through uint32_t and keeps its bit pattern: 2265301832 becomes -2029665464.
    out = n > std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(static_cast<uint32_t>(n))
                                                  : static_cast<int32_t>(n);
    return {};
}

// The range is tested before the cast because converting a double beyond float's range is
// undefined: 1e39 is refused. Mere loss of precision is accepted.
Result ReadFloat(const Value& value, const std::string& where, float& out) {
    if (!value.IsNumber() || std::fabs(value.AsNumber()) > std::numeric_limits<float>::max())
        return std::unexpected(where + " must be a number within float range");
    out = static_cast<float>(value.AsNumber());
    return {};
}

// The span's length is the required count, so a 15-number projectionMatrix is refused outright. A
// bad element ends the read with its index in the message, and the elements before it have already
// been written.
Result ReadFloats(const Value& value, const std::string& where, std::span<float> out) {
    if (value.type() != Value::Type::Array || value.Items().size() != out.size())
        return std::unexpected(where + " must be an array of " + std::to_string(out.size()) + " numbers");
    for (std::size_t i = 0; i < out.size(); ++i)
        if (auto r = ReadFloat(value.Items()[i], where + "[" + std::to_string(i) + "]", out[i]); !r) return r;
    return {};
}

Result ReadCamera(const Value& value, const std::string& where, RequestedCamera& camera) {
    if (value.type() != Value::Type::Object) return std::unexpected(where + " must be an object");
    camera = RequestedCamera{};
    for (const auto& [name, member] : value.Members()) {
        const std::string at = where + "." + name;
        Result r;
        // The id alone accepts the unsigned form; a width of 3000000000 is an error.
        if (name == "id") r = ReadInt(member, at, camera.id, true);
        else if (name == "width") r = ReadInt(member, at, camera.width);
        else if (name == "height") r = ReadInt(member, at, camera.height);
        else if (name == "projectionType") r = ReadInt(member, at, camera.projectionType);
        else if (name == "projectionMatrix") r = ReadFloats(member, at, camera.projectionMatrix);
        else if (name == "nearClipPlane") r = ReadFloat(member, at, camera.nearClipPlane);
        else if (name == "farClipPlane") r = ReadFloat(member, at, camera.farClipPlane);
        else if (name == "verticalFov") r = ReadFloat(member, at, camera.verticalFov);
        else if (name == "orthographicSize") r = ReadFloat(member, at, camera.orthographicSize);
        else if (name == "positionLocal") r = ReadFloats(member, at, camera.positionLocal);
        else if (name == "rotationLocal") r = ReadFloats(member, at, camera.rotationLocal);
        else if (name == "depthEncodingType") r = ReadInt(member, at, camera.depthEncodingType);
        else r = std::unexpected("unknown member " + at);
        // Stops at the first bad member, with a message such as "cameras[1].width must be a 32-bit
        // integer". The camera may then be half filled, which does not matter because the caller
        // drops the whole request.
        if (!r) return r;
    }
    return {};
}

// Copies the bytes in this machine's own order. The pointer must have at least size readable bytes
// behind it, and is not needed after the return.
StoreSeed Seed(std::string key, const void* value, std::size_t size, uint32_t valueKind) {
    StoreSeed seed{std::move(key), std::vector<unsigned char>(size), valueKind};
    std::memcpy(seed.bytes.data(), value, size);
    return seed;
}

StoreSeed Seed(std::string key, int32_t value, uint32_t valueKind) {
    return Seed(std::move(key), &value, sizeof value, valueKind);
}

// A value under the requested pose's base path.
StoreSeed PoseSeed(const schema::KeySuffix& key, int32_t value) {
    return Seed(std::string(schema::kPoseBase).append(key.suffix), value, key.kind);
}

}  // namespace

// Members left out keep the defaults of RequestedPoses, so "{}" gives an active request at frame
// rate 60 with no cameras.
std::expected<RequestedPoses, std::string> ParseRequestedPoses(std::string_view jsonText) {
    auto document = json::Parse(jsonText);
    if (!document) return std::unexpected(document.error().ToString());
    if (document->type() != Value::Type::Object) return std::unexpected("the poses file must hold one object");
    RequestedPoses poses;
    for (const auto& [name, member] : document->Members()) {
        // A default Result is a success, so a branch that finds nothing wrong can leave it alone.
        Result r;
        if (name == "active") {
            if (member.type() != Value::Type::Bool) r = std::unexpected("active must be true or false");
            else poses.active = member.AsBool();
        } else if (name == "sessionId") {
            r = ReadInt(member, name, poses.sessionId);
        } else if (name == "targetFrameRate") {
            r = ReadInt(member, name, poses.targetFrameRate);
        } else if (name == "frameBufferLength") {
            r = ReadInt(member, name, poses.frameBufferLength);
        } else if (name == "cameras") {
            if (member.type() != Value::Type::Array) {
                r = std::unexpected("cameras must be an array");
            } else if (member.Items().size() > kMaxRequestedCameras) {
                r = std::unexpected("at most " + std::to_string(kMaxRequestedCameras) + " cameras");
            } else {
                // The count was checked first, so an oversized list is refused before space is
                // made for it. Each slot is then filled in place, and the loop ends once r holds
                // an error.
                poses.cameras.resize(member.Items().size());
                for (std::size_t i = 0; i < poses.cameras.size() && r; ++i)
                    r = ReadCamera(member.Items()[i], "cameras[" + std::to_string(i) + "]", poses.cameras[i]);
            }
        } else {
            r = std::unexpected("unknown member " + name);
        }
        if (!r) return std::unexpected(r.error());
    }
    return poses;
}

// Yields five values for the request as a whole, then one per entry of kPoseCameraFields for each
// camera.
std::vector<StoreSeed> SeedsFor(const RequestedPoses& poses) {
    std::vector<StoreSeed> seeds;
    seeds.push_back(Seed(schema::kConnectionFlagKey.key, poses.active ? 1 : 0, schema::kConnectionFlagKey.kind));
    seeds.push_back(Seed(schema::kPoseCameraCountKey.key, static_cast<int32_t>(poses.cameras.size()),
                         schema::kPoseCameraCountKey.kind));
    seeds.push_back(PoseSeed(schema::kSessionIdKey, poses.sessionId));
    seeds.push_back(PoseSeed(schema::kTargetFrameRateKey, poses.targetFrameRate));
    seeds.push_back(PoseSeed(schema::kFrameBufferLengthKey, poses.frameBufferLength));
    for (std::size_t i = 0; i < poses.cameras.size(); ++i) {
        // Every field the plugin reads, straight from the camera's bytes as it reads them.
        const auto* camera = reinterpret_cast<const unsigned char*>(&poses.cameras[i]);
        // The key uses the camera's position in the list, not its id: camera 101 of the default
        // poses goes under index 0.
        const std::string prefix = bridge_protocol::CameraKeyPrefix(schema::kPoseBase, static_cast<uint32_t>(i));
        // Offsets and sizes in the table count from the start of a RequestedCamera, so the table
        // and the struct must change together.
        for (const schema::CameraField& field : schema::kPoseCameraFields)
            seeds.push_back(Seed(prefix + field.suffix, camera + field.offset, field.size, field.kind));
    }
    return seeds;
}

// With cameras 101 and 102 and a count of 5, the new ones are 103 (from 101, moved 1), 104 (from
// 102, moved 1) and 105 (from 101, moved 2). A count below the present number cuts the list
// instead.
void RepeatCameras(RequestedPoses& poses, std::size_t count) {
    const std::size_t own = poses.cameras.size();
    if (own == 0) return;
    // Growing the vector can move its elements, so it is done once, before references into it are
    // taken.
    poses.cameras.resize(count, RequestedCamera{});
    for (std::size_t i = own; i < count; ++i) {
        RequestedCamera& camera = poses.cameras[i];
        camera = poses.cameras[i % own];
        // The search covers the originals and the repeats made so far. Ids compare as signed, so
        // one given in unsigned form above 2147483647 ranks as negative.
        int32_t highest = camera.id;
        for (std::size_t j = 0; j < i; ++j) highest = std::max(highest, poses.cameras[j].id);
        camera.id = highest + 1;
        // The copy is from an original, never from a repeat, so the integer quotient is the whole
        // distance: i = 4 with two originals gives 2.
        camera.positionLocal[0] += static_cast<float>(i / own);
    }
}

std::string_view DefaultRequestedPosesJson() { return kDefaultPoses; }

}  // namespace host
