// Finds, version-checks, loads and unloads the bridge runtime, and calls through to it.
//
// Process-wide state without a lock: load and unload run on the script thread; the
// call-throughs run on both threads, and callers order them against load and unload
// (the bridge protocol's loaded flag does).
#pragma once

#include <cstdint>

#include "platform/d3d11.h"

namespace bridge_sdk {

inline constexpr uint32_t kSdkFlagsUnloaded = 0xFFFFFFFFu;
inline constexpr uint32_t kSdkFlagProductKey = 0x10;  // search the product registry key
inline constexpr uint32_t kSdkFlagGLShare = 0x02;     // texture sharing is set up

// True when the bridge is loaded and every export is resolved. Mode 1 searches the
// product registry key.
bool BridgeLoad(int32_t mode);
void BridgeUnload();
bool BridgeGet(const char* key, void* data, uint32_t size, uint32_t kind);
bool BridgeSet(const char* key, const void* data, uint32_t size, uint32_t kind);
// False for a null device.
bool BridgeSetDirectXDriver(ID3D11Device* device);
// The recorded failure reason, or "no_error"; reading it clears it.
const char* BridgeLastError();

// The loader's flag word, shared with the texture sharing.
uint32_t& SdkFlags();

}  // namespace bridge_sdk
