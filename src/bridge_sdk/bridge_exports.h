// The exports a bridge runtime must have, in the order the loader resolves them. The
// plugin calls three of them; the rest only have to exist.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace bridge_sdk {

inline constexpr std::array<const char*, 33> kBridgeExportNames = {
    "ZamCaptureIsActive",       "ZamCaptureWidth",          "ZamCaptureHeight",
    "AcquireCompositorFrame",   "ReleaseCompositorFrame",   "GetObjectTimeStamp",
    "GetCurrentTimeTicks",      "GetObjectTag",             "GetCompositorFrameObject",
    "GetCompositorChannelObject", "GetChannelObject",       "AddObjectToChannel",
    "AddObjectToCompositorChannel", "AddObjectToFrame",     "AddStringToChannel",
    "AddStringToFrame",         "NewFrame",                 "NewFrameDelay",
    "CommitFrame",              "addsharedtexture",         "addtexture",
    "PublishTextures",          "setfeature",               "clearfeature",
    "updateinputframe",         "SetDirectXDriver",         "GetFeatureBits",
    "ZamSDKSet",                "ZamSDKGet",                "NJGet",
    "NJSet",                    "NJGetSmall",               "NJSetSmall",
};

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
