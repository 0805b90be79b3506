// Why a bridge load failed, as handed out by BridgeLastError.
#pragma once

namespace bridge_sdk::reason {

// The module stays held after this failure, so another BridgeLoad before BridgeUnload retries the
// exports without searching again.
inline constexpr const char* kExportMissing = "We found the bridge DLL, but we couldn't load all the needed functions.";
inline constexpr const char* kNotFound =
    "We couldn't find the bridge DLL in any system search path: the ZAM App is probably not installed, or if it "
    "is, has never been ran.";
inline constexpr const char* kIncompatibleVersion = "We found the ZAM bridge DLL but the version is not compatible.";
// Set only when the registry key itself is absent; a missing or empty folder value sets no reason.
inline constexpr const char* kAppMissing =
    "Cannot find the ZAM App. Is ZAM installed? Please run ZAM at least once to perform first time installation.";
// Stands in for a null reason, so a second BridgeLastError in a row returns it.
inline constexpr const char* kNone = "no_error";

}  // namespace bridge_sdk::reason
