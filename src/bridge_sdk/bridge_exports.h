// The exports a bridge runtime must have. The plugin calls three of them; the rest only
// have to exist.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Every export of a bridge runtime, in the order the loader resolves them: UNCALLED(name)
// for those that only have to exist, CALLED(name) for the three the plugin calls. The
// stand-in runtimes define their exports from this list as well.
// clang-format off
#define BRIDGE_SDK_EXPORTS(UNCALLED, CALLED)                                                                        \
    UNCALLED(ZamCaptureIsActive) UNCALLED(ZamCaptureWidth) UNCALLED(ZamCaptureHeight)                             \
    UNCALLED(AcquireCompositorFrame) UNCALLED(ReleaseCompositorFrame) UNCALLED(GetObjectTimeStamp)                \
    UNCALLED(GetCurrentTimeTicks) UNCALLED(GetObjectTag) UNCALLED(GetCompositorFrameObject)                       \
    UNCALLED(GetCompositorChannelObject) UNCALLED(GetChannelObject) UNCALLED(AddObjectToChannel)                  \
    UNCALLED(AddObjectToCompositorChannel) UNCALLED(AddObjectToFrame) UNCALLED(AddStringToChannel)                \
    UNCALLED(AddStringToFrame) UNCALLED(NewFrame) UNCALLED(NewFrameDelay)                                         \
    UNCALLED(CommitFrame) UNCALLED(addsharedtexture) UNCALLED(addtexture)                                         \
    UNCALLED(PublishTextures) UNCALLED(setfeature) UNCALLED(clearfeature)                                         \
    UNCALLED(updateinputframe) CALLED(SetDirectXDriver) UNCALLED(GetFeatureBits)                                  \
    CALLED(ZamSDKSet) CALLED(ZamSDKGet) UNCALLED(NJGet)                                                           \
    UNCALLED(NJSet) UNCALLED(NJGetSmall) UNCALLED(NJSetSmall)
// clang-format on

namespace bridge_sdk {

#define BRIDGE_SDK_NAME_OF(name) #name,
inline constexpr auto kBridgeExportNames =
    std::to_array<const char*>({BRIDGE_SDK_EXPORTS(BRIDGE_SDK_NAME_OF, BRIDGE_SDK_NAME_OF)});
#undef BRIDGE_SDK_NAME_OF
static_assert(kBridgeExportNames.size() == 33);

constexpr size_t BridgeExportIndex(std::string_view name) {
    for (size_t i = 0; i < kBridgeExportNames.size(); ++i) {
        if (name == kBridgeExportNames[i]) return i;
    }
    return kBridgeExportNames.size();
}

inline constexpr size_t kSetDirectXDriverIndex = BridgeExportIndex("SetDirectXDriver");
inline constexpr size_t kZamSDKSetIndex = BridgeExportIndex("ZamSDKSet");
inline constexpr size_t kZamSDKGetIndex = BridgeExportIndex("ZamSDKGet");
static_assert(kSetDirectXDriverIndex < kBridgeExportNames.size() && kZamSDKSetIndex < kBridgeExportNames.size() &&
              kZamSDKGetIndex < kBridgeExportNames.size());

}  // namespace bridge_sdk
