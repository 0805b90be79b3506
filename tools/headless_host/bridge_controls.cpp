#include "bridge_controls.h"

namespace host {

// "C:/App" gives "C:/App/resources/SDK/ZAM_Bridge.dll"; the suffix brings its own leading slash,
// so `appFolder` should not end in one.
std::string BridgePathUnder(const std::string& appFolder) { return appFolder + kBridgeFolderSuffix + kBridgeFileName; }

std::optional<BridgeControls> BridgeControls::Open(const std::string& path, std::string& error) {
    std::optional<Module> module = Module::Open(path, error);
    if (!module) {
        error = "cannot load the stand-in bridge " + path + ": " + error;
        return std::nullopt;
    }
    BridgeControls bridge;
    // Kept beside the pointers, which are valid only while the library stays loaded.
    bridge.module_ = std::move(*module);
    std::string missing;
    // The slot's own declared type decides the cast. Misses are gathered rather than returned at
    // once, so the error names them all.
    auto resolve = [&](auto& slot, const char* name) {
        slot = ResolveAs<std::remove_reference_t<decltype(slot)>>(bridge.module_, name);
        if (slot == nullptr) missing += std::string(" ") + name;
    };
    resolve(bridge.reset_, "ZamStandInReset");
    resolve(bridge.record_, "ZamStandInRecord");
    resolve(bridge.seed_, "ZamStandInSeed");
    resolve(bridge.refuseFrame_, "ZamStandInRefuseFrame");
    resolve(bridge.publishedCount_, "ZamStandInPublishedCount");
    resolve(bridge.publishedChannel_, "ZamStandInPublishedChannel");
    resolve(bridge.publishedKey_, "ZamStandInPublishedKey");
    resolve(bridge.publishedValue_, "ZamStandInPublishedValue");
    resolve(bridge.readPixels_, "ZamStandInReadPixels");
    resolve(bridge.latestPixels_, "ZamStandInLatestPixels");
    resolve(bridge.publishedPixels_, "ZamStandInPublishedPixels");
    resolve(bridge.get_, "ZamSDKGet");
    if (!missing.empty()) {
        // A real bridge has none of the controls: the host can drive only the stand-in.
        error = path + " is not the stand-in bridge; it lacks" + missing;
        return std::nullopt;
    }
    return bridge;
}

void BridgeControls::Seed(const StoreSeed& seed) const {
    seed_(seed.key.c_str(), seed.bytes.data(), static_cast<uint32_t>(seed.bytes.size()), seed.kind);
}

}  // namespace host
