// Finds, version-checks, loads and unloads the bridge runtime, and calls through to it.
//
// Process-wide state without a lock: load and unload run on the script thread; the
// call-throughs run on both threads, and callers order them against load and unload
// (the bridge protocol's loaded flag does).
#pragma once

#include <cstdint>

#include "bridge_sdk/bridge_runtime.h"
#include "platform/d3d11.h"

namespace bridge_sdk {

inline constexpr uint32_t kSdkFlagsUnloaded = 0xFFFFFFFFu;
inline constexpr uint32_t kSdkFlagProductKey = 0x10;  // search the product registry key
inline constexpr uint32_t kSdkFlagGLShare = 0x02;     // texture sharing is set up

// True when the bridge is loaded and every export is resolved. Mode 1 searches the
// product registry key.
bool BridgeLoad(int32_t mode);
void BridgeUnload();
// False for a null device.
bool BridgeSetDirectXDriver(ID3D11Device* device);
// The recorded failure reason, or "no_error"; reading it clears it.
const char* BridgeLastError();

// The loader's flag word, read whole.
uint32_t SdkFlags();

// The texture sharing's mark on the loaded bridge: between a load and the next unload the
// sharing marks itself set up, together with the teardown that BridgeUnload then runs.
// Outside that span there is no bridge to hand a device to, and nothing to mark.
bool SdkLoadActive();
bool GLShareMarked();
// False, marking nothing, outside a load.
bool MarkGLShare(void (*tearDown)());
// Outside a load the word stays as an unload left it.
void UnmarkGLShare();

// Replaces the word as a load or an unload would leave it, for tests of the sharing that
// stand in for a whole bridge load.
void ReplaceSdkFlagsForTesting(uint32_t flags);

namespace detail {
// The store's two entry points, set only once every export is resolved and cleared before
// the module is released. A frame makes some fifty calls through them, so they are read
// here, inline, rather than through a function of the loader.
inline ZamSDKSetFn zamSDKSet = nullptr;
inline ZamSDKGetFn zamSDKGet = nullptr;
}  // namespace detail

// Call through to the runtime's store: false when it did not take or give the value, or
// when no bridge is loaded.
inline bool BridgeGet(const char* key, void* data, uint32_t size, uint32_t kind) {
    const ZamSDKGetFn get = detail::zamSDKGet;
    return get != nullptr && get(key, data, size, kind) != 0;
}

inline bool BridgeSet(const char* key, const void* data, uint32_t size, uint32_t kind) {
    const ZamSDKSetFn set = detail::zamSDKSet;
    return set != nullptr && set(key, data, size, kind) != 0;
}

}  // namespace bridge_sdk
