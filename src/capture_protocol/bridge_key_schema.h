// The bridge store's key schema, whole: every key the bridge protocol writes or reads with
// the size and value kind it travels with, the channel names, the per-camera field tables,
// the most cameras a request may carry and the texture record's layout. The protocol, its
// key caches, the headless host, the stand-in bridge and the benchmarks take their keys from
// here, so that each is spelt once and a change to the store's published form is one edit.
//
// Header-only and free of the plugin's objects: the host, which drives the plugin only
// through its exports, includes it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "bridge_sdk/bridge_runtime.h"
#include "murven_capture.h"

namespace bridge_protocol {
// Inline, so that a use may say `schema::` to show where a key comes from, or leave it out.
inline namespace schema {

// True when `whole` is `head` followed by `tail`. Keys that go to the runtime unchanged are
// spelt out whole below, so that no call builds them; this checks them against their parts.
constexpr bool IsJoined(std::string_view whole, std::string_view head, std::string_view tail) {
    return whole.size() == head.size() + tail.size() && whole.starts_with(head) && whole.ends_with(tail);
}

// The size passed for a value whose own length sets it (texts, audio samples).
inline constexpr uint32_t kSizeOfContent = 0;
inline constexpr uint32_t kInt32Size = sizeof(int32_t);

// A key passed to the runtime as it is. Every one is a literal, so `key` is terminated.
struct FixedKey {
    const char* key;
    uint32_t size;
    uint32_t kind;
};

// A key's last part, joined to a base path ("frame", "requestedpose") or a channel.
struct KeySuffix {
    std::string_view suffix;
    uint32_t size;
    uint32_t kind;
};

// ---- Channels. The operations name them with the source: "<frame channel>.<SOURCE>" with
// ASCII letters upper-cased, "<pose channel>.<source>" unchanged.
inline constexpr std::string_view kFrameChannel = "ZAM.MURVEN";
inline constexpr std::string_view kPoseChannel = "ZAM.MURVENPOSE";
inline constexpr char kChannelSeparator = '.';
// The source name the plugin's bridge protocol publishes and requests under.
inline constexpr std::string_view kSourceName = "game";

// ---- Base paths. A frame's values live under "frame."; the runtime publishes what is there.
inline constexpr std::string_view kFrameBase = "frame";
inline constexpr std::string_view kPoseBase = "requestedpose";
inline constexpr std::string_view kFrameKeyPrefix = "frame.";
static_assert(IsJoined(kFrameKeyPrefix, kFrameBase, "."));
// "<base>.cameras.camera<index>": the prefix of every key of one camera, the index in
// decimal without sign or leading zeros.
inline constexpr std::string_view kCameraInfix = ".cameras.camera";

// ---- Values directly under a base path.
inline constexpr KeySuffix kSessionIdKey{".sessionid", kInt32Size, bridge_sdk::kind::Int32};
inline constexpr KeySuffix kCameraCountKey{".cameracount", kInt32Size, bridge_sdk::kind::Int32};
inline constexpr KeySuffix kMetadataKey{".metadata", kSizeOfContent, bridge_sdk::kind::Text};
inline constexpr KeySuffix kTargetFrameRateKey{".targetframerate", kInt32Size, bridge_sdk::kind::Int32};
inline constexpr KeySuffix kFrameBufferLengthKey{".framebufferlength", kInt32Size, bridge_sdk::kind::Int32};
// What SubmitFrame writes under "frame" before the cameras, in write order.
inline constexpr std::array<KeySuffix, 3> kFrameBaseKeys = {kSessionIdKey, kCameraCountKey, kMetadataKey};
// What GetRequestedFrame reads under "requestedpose" before the cameras, in read order.
inline constexpr std::array<KeySuffix, 3> kPoseBaseKeys = {kSessionIdKey, kTargetFrameRateKey, kFrameBufferLengthKey};

// ---- Keys of their own.
// The pose channel followed by ".active": one flag for every source; connected when 1.
inline constexpr FixedKey kConnectionFlagKey{"ZAM.MURVENPOSE.active", kInt32Size, bridge_sdk::kind::Int32};
static_assert(IsJoined(kConnectionFlagKey.key, kPoseChannel, ".active"));
// Names this source's pose channel, written before any "requestedpose." value is read.
inline constexpr FixedKey kPoseRequestKey{"requestedpose", kSizeOfContent, bridge_sdk::kind::ChannelName};
static_assert(kPoseRequestKey.key == kPoseBase);
// Read on every request, before the pose key cache is refreshed for its count.
inline constexpr FixedKey kPoseCameraCountKey{"requestedpose.cameracount", kCameraCountKey.size, kCameraCountKey.kind};
static_assert(IsJoined(kPoseCameraCountKey.key, kPoseBase, kCameraCountKey.suffix));
// Takes this source's frame channel: the frame under "frame." goes out on it.
inline constexpr FixedKey kPublishKey{"publish", kSizeOfContent, bridge_sdk::kind::Text};
// The audio samples, 4 bytes each, as they are.
inline constexpr FixedKey kAudioKey{"ZAM.audio", kSizeOfContent, bridge_sdk::kind::AudioSamples};
inline constexpr uint32_t kAudioSampleSize = sizeof(float);

// The game's identification texts, in write order (not the record's), each with the
// member of ApplicationOutput it carries.
struct ApplicationTextKey {
    FixedKey key;
    const char* ApplicationOutput::*text;
};
inline constexpr std::array<ApplicationTextKey, 7> kApplicationTextKeys = {{
    {{"frame.strings.APPNAME", kSizeOfContent, bridge_sdk::kind::Text}, &ApplicationOutput::applicationName},
    {{"frame.strings.APPVER", kSizeOfContent, bridge_sdk::kind::Text}, &ApplicationOutput::applicationVersion},
    {{"frame.strings.ENGNAME", kSizeOfContent, bridge_sdk::kind::Text}, &ApplicationOutput::engineName},
    {{"frame.strings.ENGVER", kSizeOfContent, bridge_sdk::kind::Text}, &ApplicationOutput::engineVersion},
    {{"frame.strings.GFXAPI", kSizeOfContent, bridge_sdk::kind::Text}, &ApplicationOutput::graphicsApi},
    {{"frame.strings.SDKID", kSizeOfContent, bridge_sdk::kind::Text}, &ApplicationOutput::sdkId},
    {{"frame.strings.SDKVER", kSizeOfContent, bridge_sdk::kind::Text}, &ApplicationOutput::sdkVersion},
}};

// ---- Cameras. Where each camera value lives in its record and how it travels: key
// suffix, byte offset, size and kind. The tables are in the order the values are written
// or read, so the key caches and the operations walk them together.
struct CameraField {
    const char* suffix;
    uint32_t offset;
    uint32_t size;
    uint32_t kind;
};

#define MURVEN_CAMERA_FIELD(Record, suffix, member, kind) \
  CameraField { suffix, offsetof(Record, member), sizeof(Record::member), kind }

// The fourteen values of a submitted camera, in write order.
inline constexpr std::array<CameraField, 14> kFrameCameraFields = {
    MURVEN_CAMERA_FIELD(CameraDesc, ".id", id, bridge_sdk::kind::Int32),
    MURVEN_CAMERA_FIELD(CameraDesc, ".frameindex", frameIndex, bridge_sdk::kind::Int32),
    MURVEN_CAMERA_FIELD(CameraDesc, ".width", width, bridge_sdk::kind::Int32),
    MURVEN_CAMERA_FIELD(CameraDesc, ".height", height, bridge_sdk::kind::Int32),
    MURVEN_CAMERA_FIELD(CameraDesc, ".projectiontype", projectionType, bridge_sdk::kind::Int32),
    MURVEN_CAMERA_FIELD(CameraDesc, ".projectionmatrix", projectionMatrix, bridge_sdk::kind::Matrix4x4),
    MURVEN_CAMERA_FIELD(CameraDesc, ".nearclipplane", nearClipPlane, bridge_sdk::kind::Float),
    MURVEN_CAMERA_FIELD(CameraDesc, ".farclipplane", farClipPlane, bridge_sdk::kind::Float),
    MURVEN_CAMERA_FIELD(CameraDesc, ".verticalfov", verticalFov, bridge_sdk::kind::Float),
    MURVEN_CAMERA_FIELD(CameraDesc, ".orthographicsize", orthographicSize, bridge_sdk::kind::Float),
    MURVEN_CAMERA_FIELD(CameraDesc, ".positionlocal", positionLocal, bridge_sdk::kind::Vector3),
    MURVEN_CAMERA_FIELD(CameraDesc, ".rotationlocal", rotationLocal, bridge_sdk::kind::Quaternion),
    MURVEN_CAMERA_FIELD(CameraDesc, ".lossyscale", lossyScale, bridge_sdk::kind::Vector3),
    MURVEN_CAMERA_FIELD(CameraDesc, ".depthencodingtype", depthEncodingType, bridge_sdk::kind::Int32),
};

// The twelve values of a requested camera, in read order. The application sends no
// frame index and no scale, so those stay as the caller zeroed them.
inline constexpr std::array<CameraField, 12> kPoseCameraFields = {
    MURVEN_CAMERA_FIELD(RequestedCamera, ".id", id, bridge_sdk::kind::Int32),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".width", width, bridge_sdk::kind::Int32),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".height", height, bridge_sdk::kind::Int32),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".projectiontype", projectionType, bridge_sdk::kind::Int32),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".projectionmatrix", projectionMatrix, bridge_sdk::kind::Matrix4x4),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".nearclipplane", nearClipPlane, bridge_sdk::kind::Float),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".farclipplane", farClipPlane, bridge_sdk::kind::Float),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".verticalfov", verticalFov, bridge_sdk::kind::Float),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".orthographicsize", orthographicSize, bridge_sdk::kind::Float),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".positionlocal", positionLocal, bridge_sdk::kind::Vector3),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".rotationlocal", rotationLocal, bridge_sdk::kind::Quaternion),
    MURVEN_CAMERA_FIELD(RequestedCamera, ".depthencodingtype", depthEncodingType, bridge_sdk::kind::Int32),
};

#undef MURVEN_CAMERA_FIELD

template <std::size_t N>
constexpr uint32_t BytesOf(const std::array<CameraField, N>& fields) {
    uint32_t bytes = 0;
    for (const CameraField& field : fields) bytes += field.size;
    return bytes;
}
// Every byte of a submitted camera is written; of a requested one, all but the frame index.
static_assert(BytesOf(kFrameCameraFields) == sizeof(CameraDesc));
static_assert(BytesOf(kPoseCameraFields) == sizeof(RequestedCamera) - sizeof(RequestedCamera::frameIndex));

// A requested camera's values are a submitted camera's, in the same order, each with the
// same suffix, size and kind: the application reads and writes one camera schema.
constexpr bool PoseFieldsFollowFrameFields() {
    std::size_t next = 0;
    for (const CameraField& pose : kPoseCameraFields) {
        while (next < kFrameCameraFields.size() &&
               std::string_view(kFrameCameraFields[next].suffix) != std::string_view(pose.suffix))
            ++next;
        if (next == kFrameCameraFields.size()) return false;
        const CameraField& frame = kFrameCameraFields[next++];
        if (frame.size != pose.size || frame.kind != pose.kind) return false;
    }
    return true;
}
static_assert(PoseFieldsFollowFrameFields());

// The suffix of the key that carries a record's member, found by the member's offset
// (`offsetof(CameraDesc, frameIndex)`); null when the table has no such field. For code that
// reads one value back, as the host does, without a suffix of its own.
template <std::size_t N>
constexpr const char* SuffixAt(const std::array<CameraField, N>& fields, std::size_t offset) {
    for (const CameraField& field : fields) {
        if (field.offset == offset) return field.suffix;
    }
    return nullptr;
}

// The most cameras GetRequestedFrame accepts from the application. The count comes from
// another process; a larger one is refused with RequestedFrameReadFailed before anything
// is allocated, so a corrupt count cannot take the game's memory.
inline constexpr int32_t kMaxRequestedCameras = 64;

// ---- Textures. "frame.texture<n>" for camera n's colour texture, "frame.dtexture<n>" for
// its depth texture, n in decimal without a sign; each holds one texture record.
inline constexpr std::string_view kColorTextureKeyPrefix = "frame.texture";
inline constexpr std::string_view kDepthTextureKeyPrefix = "frame.dtexture";
static_assert(kColorTextureKeyPrefix.starts_with(kFrameKeyPrefix));
static_assert(kDepthTextureKeyPrefix.starts_with(kFrameKeyPrefix));

// The texture record's bytes, which the runtime reads by offset (little-endian).
namespace texture_record {
inline constexpr uint32_t kSize = 56;
inline constexpr uint32_t kKind = bridge_sdk::kind::TextureRecord;
inline constexpr std::size_t kTextureTypeOffset = 0;    // int32, always 0
inline constexpr std::size_t kNativeTextureOffset = 8;  // the ID3D11Texture2D pointer, no reference added
inline constexpr std::size_t kMarkerOffset = 32;        // int32, always kMarker; its meaning is the runtime's
inline constexpr std::size_t kFormatOffset = 36;        // int32, the texture's DXGI_FORMAT
inline constexpr std::size_t kWidthOffset = 44;         // int32, the render buffer's, not the texture's
inline constexpr std::size_t kHeightOffset = 48;        // int32
inline constexpr int32_t kMarker = 1;

// The bytes that carry nothing and are always 0.
struct ByteRange {
    std::size_t offset;
    std::size_t size;
};
inline constexpr std::array<ByteRange, 5> kReserved = {{{4, 4}, {16, 8}, {24, 8}, {40, 4}, {52, 4}}};

// The fields and the reserved bytes cover the record's bytes, each exactly once.
constexpr bool CoversEachByteOnce() {
    const std::array<ByteRange, 6> fields = {{{kTextureTypeOffset, 4},
                                              {kNativeTextureOffset, 8},
                                              {kMarkerOffset, 4},
                                              {kFormatOffset, 4},
                                              {kWidthOffset, 4},
                                              {kHeightOffset, 4}}};
    std::array<int, kSize> uses{};
    for (const auto& ranges : {std::span<const ByteRange>(fields), std::span<const ByteRange>(kReserved)}) {
        for (const ByteRange& range : ranges) {
            if (range.offset + range.size > kSize) return false;
            for (std::size_t b = range.offset; b < range.offset + range.size; ++b) ++uses[b];
        }
    }
    for (const int use : uses) {
        if (use != 1) return false;
    }
    return true;
}
static_assert(CoversEachByteOnce());
}  // namespace texture_record

}  // namespace schema
}  // namespace bridge_protocol
