// The host's side of the stand-in bridge runtime: it loads the same library file that
// the plugin's loader will find, so both share one store, and acts as the companion
// application would (connection flag, requested poses) through the control exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_os.h"
#include "requested_poses.h"
#include "zam_bridge_control.h"
#include "zam_bridge_readback.h"

namespace host {

inline constexpr const char* kBridgeFileName = "ZAM_Bridge.dll";
inline constexpr const char* kBridgeFolderSuffix = "/resources/SDK/";

// The bridge file under a companion application folder, as the loader builds it.
std::string BridgePathUnder(const std::string& appFolder);

class BridgeControls {
public:
    // Loads the library and resolves its control exports; on failure `error` says why.
    static std::optional<BridgeControls> Open(const std::string& path, std::string& error);

    void Reset() const { reset_(); }
    void Record(bool on) const { record_(on); }
    void Seed(const StoreSeed& seed) const;
    void Seed(const char* key, const void* data, uint32_t size, uint32_t kind) const { seed_(key, data, size, kind); }
    // Every later offer of the frame whose camera 0 carries `frameIndex` fails.
    void RefuseFrame(int32_t frameIndex) const { refuseFrame_(frameIndex); }
    // A read through the runtime's own entry point, as the plugin makes it.
    bool Get(const char* key, void* data, uint32_t size, uint32_t kind) const {
        return get_(key, data, size, kind) != 0;
    }

    uint64_t PublishedCount() const { return publishedCount_(); }
    const char* PublishedChannel(uint64_t frame) const { return publishedChannel_(frame); }
    const char* PublishedKey(uint64_t frame, uint64_t index) const { return publishedKey_(frame, index); }
    bool PublishedValue(uint64_t frame, const char* key, const unsigned char** data, uint32_t* size,
                        uint32_t* kind) const {
        return publishedValue_(frame, key, data, size, kind);
    }

    void ReadPixels(bool on) const { readPixels_(on); }
    uint32_t LatestPixels(ZamStandInPixel* out, uint32_t capacity, uint64_t* publish) const {
        return latestPixels_(out, capacity, publish);
    }
    uint32_t PublishedPixels(uint64_t frame, ZamStandInPixel* out, uint32_t capacity) const {
        return publishedPixels_(frame, out, capacity);
    }

private:
    BridgeControls() = default;

    Module module_;
    decltype(&::ZamStandInReset) reset_ = nullptr;
    decltype(&::ZamStandInRecord) record_ = nullptr;
    decltype(&::ZamStandInSeed) seed_ = nullptr;
    decltype(&::ZamStandInRefuseFrame) refuseFrame_ = nullptr;
    decltype(&::ZamStandInPublishedCount) publishedCount_ = nullptr;
    decltype(&::ZamStandInPublishedChannel) publishedChannel_ = nullptr;
    decltype(&::ZamStandInPublishedKey) publishedKey_ = nullptr;
    decltype(&::ZamStandInPublishedValue) publishedValue_ = nullptr;
    decltype(&::ZamStandInReadPixels) readPixels_ = nullptr;
    decltype(&::ZamStandInLatestPixels) latestPixels_ = nullptr;
    decltype(&::ZamStandInPublishedPixels) publishedPixels_ = nullptr;
    uint64_t (*get_)(const char*, void*, uint32_t, uint32_t) = nullptr;
};

}  // namespace host
