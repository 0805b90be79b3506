// Where each camera value lives in the records and how it travels to the bridge store:
// key suffix, byte offset, size and value kind. The tables are in the order the values
// are written or read, so the key caches and the operations walk them together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bridge_sdk/bridge_runtime.h"
#include "murven_capture.h"

namespace bridge_protocol {

struct CameraField {
    const char* suffix;
    uint32_t offset;
    uint32_t size;
    uint32_t kind;
};

#define MURVEN_CAMERA_FIELD(Record, suffix, member, kind) \
    CameraField{suffix, offsetof(Record, member), sizeof(Record::member), kind}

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

}  // namespace bridge_protocol
