// The three entry points of the bridge runtime that the plugin calls, and the value
// kinds that travel with every key of its store.
#pragma once

#include <cstdint>

#include "platform/d3d11.h"

namespace bridge_sdk {

// Non-zero when the value was stored; the runtime copies the data during the call.
using ZamSDKSetFn = uint64_t (*)(const char* key, const void* data, uint32_t size, uint32_t kind);
// Non-zero when `size` bytes at `data` were filled with the key's value.
using ZamSDKGetFn = uint64_t (*)(const char* key, void* data, uint32_t size, uint32_t kind);
// Takes the game's device; the result carries no meaning.
using SetDirectXDriverFn = uint64_t (*)(ID3D11Device* device);

namespace kind {
inline constexpr uint32_t Matrix4x4 = 6;   // 16 floats
inline constexpr uint32_t Quaternion = 8;  // 4 floats
inline constexpr uint32_t Int32 = 9;
inline constexpr uint32_t Float = 13;
inline constexpr uint32_t TextureRecord = 27;  // 56-byte record
inline constexpr uint32_t Vector3 = 30;        // 3 floats
inline constexpr uint32_t Text = 36;           // 8-bit text, no terminator
inline constexpr uint32_t ChannelName = 251;   // 8-bit text, no terminator
inline constexpr uint32_t AudioSamples = 252;  // 4-byte samples
}  // namespace kind

}  // namespace bridge_sdk
