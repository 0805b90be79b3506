#include "bridge_sdk/bridge_search.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bridge_sdk/bridge_loader.h"
#include "bridge_sdk/bridge_reasons.h"
#include "bridge_sdk/bridge_version.h"

namespace bridge_sdk {
namespace {

constexpr std::string_view kFileStem = "ZAM_Bridge";
constexpr std::string_view kFileExtension = ".dll";

constexpr size_t kPathSize = sizeof(BridgePath);

size_t TextLength(const BridgePath& path) { return static_cast<size_t>(std::find(path, path + kPathSize, 0) - path); }

// Appends `text` behind the terminated text in `path`; false, leaving `path` unchanged,
// when the result and its terminator would not fit.
bool Append(BridgePath& path, std::string_view text) {
    const size_t length = TextLength(path);
    if (length + text.size() + 1 > kPathSize) return false;
    std::memcpy(path + length, text.data(), text.size());
    path[length + text.size()] = 0;
    return true;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The folder named by the environment, followed by the SDK folder; false when the
// variable is unset, empty, or too long for the whole path to fit.
bool FolderFromEnvironment(platform::Os& os, BridgePath& path) {
    char value[kPathSize] = {};
    const uint32_t length = os.ReadEnvironment(kAppPathVariable, value, kPathSize);
    if (length == 0 || length >= kPathSize) return false;
    value[length] = 0;
    if (length + std::string_view(kSdkFolder).size() + kFileStem.size() + kFileExtension.size() + 1 > kPathSize)
        return false;
    return Append(path, value) && Append(path, kSdkFolder);
}

// The folder stored by the companion application's installer; false when there is none.
bool FolderFromRegistry(platform::Os& os, uint32_t sdkFlags, BridgePath& path, const char*& reason) {
    const char* subkey = (sdkFlags & kSdkFlagProductKey) != 0 ? kProductKey : kAppKey;
    platform::RegistryKey key = nullptr;
    const int32_t status = os.OpenUserKey(subkey, &key);
    if (status == platform::kStatusFileNotFound) {
        reason = reason::kAppMissing;
        return false;
    }
    if (status != platform::kStatusSuccess) return false;

    uint32_t size = kPathSize;
    const int32_t read = os.ReadKeyString(key, "", kRuntimePathValue, path, &size);
    os.CloseKey(key);
    path[kPathSize - 1] = 0;
    if (read != platform::kStatusSuccess) {
        path[0] = 0;
        return false;
    }
    const size_t length = TextLength(path);
    // An empty value names no folder; the bare file name would be looked up along the
    // system's library search path, which is not where the application put it.
    if (length == 0) return false;
    // Installers store the folder with or without a trailing separator.
    return IsSeparator(path[length - 1]) || Append(path, "/");
}

}  // namespace

platform::ModuleHandle FindBridge(platform::Os& os, uint32_t sdkFlags, BridgePath& path, const char*& reason) {
    std::memset(path, 0, kPathSize);

    platform::ModuleHandle module = nullptr;
    if (!os.ReferenceLoadedModule(kBridgeModuleName, &module) || module == nullptr) {
        module = nullptr;
        if (!FolderFromEnvironment(os, path)) {
            std::memset(path, 0, kPathSize);
            if (!FolderFromRegistry(os, sdkFlags, path, reason)) return nullptr;
        }
        if (!Append(path, kFileStem) || !Append(path, kFileExtension)) return nullptr;
        module = os.LoadModuleFile(path);
        if (module == nullptr) return nullptr;
    }

    if (!BridgeVersionAccepted(os, module)) {
        os.ReleaseModule(module);
        reason = reason::kIncompatibleVersion;
        return nullptr;
    }
    return module;
}

}  // namespace bridge_sdk
