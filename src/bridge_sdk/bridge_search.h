// Finding the bridge module on the machine.
#pragma once

#include <cstdint>

#include "platform/os.h"

namespace bridge_sdk {

inline constexpr const char* kBridgeModuleName = "ZAM_Bridge.dll";

// Where the search looks: the variable naming the application's folder, under which the
// bridge lies in the SDK folder; else the folder stored under one of two registry keys,
// chosen by the product-key flag.
inline constexpr const char* kAppPathVariable = "ZAM_APP_PATH";
inline constexpr const char* kSdkFolder = "/resources/SDK/";
inline constexpr const char* kProductKey = "SOFTWARE\\ZAM Inc\\Tessary";
inline constexpr const char* kAppKey = "SOFTWARE\\ZAM.App";
inline constexpr const char* kRuntimePathValue = "SDKRuntimePath";

// Where the search assembles the bridge's full path.
using BridgePath = char[platform::kMaxPath];

// Looks for the bridge, in order: already in the process, under the folder named by
// "ZAM_APP_PATH", under the folder stored in the registry key chosen by `sdkFlags`. The
// module found is version-checked and returned with one reference held, or null. When the
// search itself knows why it failed, `reason` is set to that text.
platform::ModuleHandle FindBridge(platform::Os& os, uint32_t sdkFlags, BridgePath& path, const char*& reason);

}  // namespace bridge_sdk
