// The check that a published frame's textures hold the pixels drawn for the frame its
// description names. The host marks every camera's colour and depth texture with the
// frame's number and the camera's index before the render event; the stand-in bridge
// reads one pixel of each texture record inside the publish, as the companion application
// would. A record that names the wrong texture, a format or size from the wrong field,
// or a description sent beside another frame's pixels all show as wrong pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge_controls.h"

namespace host {

// What a published frame's description says of one camera; nullopt where it says nothing.
struct PublishedCamera {
    std::optional<int32_t> frameIndex;
    std::optional<int32_t> width;
    std::optional<int32_t> height;
};

class PixelCheck {
public:
    static constexpr std::size_t kFaultsKept = 8;

    // `cameras`: the description of each camera the host gave textures, by index.
    void CheckFrame(uint64_t publish, std::span<const PublishedCamera> cameras,
                    std::span<const ZamStandInPixel> pixels);
    // Frames published but never seen by the check: their textures count as wrong.
    void Missed(uint64_t frames, uint32_t cameras);

    uint64_t checked() const { return checked_; }
    uint64_t wrong() const { return wrong_; }
    // The first faults, one line each.
    const std::vector<std::string>& faults() const { return faults_; }

private:
    void Fault(std::string text);

    uint64_t checked_ = 0;
    uint64_t wrong_ = 0;
    std::vector<std::string> faults_;
};

// Reads each frame the stand-in bridge has just published, its description from the store
// and its pixels from the read-back, and hands them to a PixelCheck. Turns the read-back on.
class PublishedPixelCheck {
public:
    PublishedPixelCheck(const BridgeControls& bridge, uint32_t texturedCameras);
    // On the render thread, after each render event.
    void AfterEvent();
    const PixelCheck& check() const { return check_; }

private:
    const BridgeControls& bridge_;
    uint32_t cameras_;
    uint64_t lastPublish_ = 0;
    std::vector<ZamStandInPixel> pixels_;
    std::vector<PublishedCamera> described_;
    PixelCheck check_;
};

// `, "pixels": {key: {...}, ...}` for a recorded published frame whose pixels were read:
// each record's fields, the texture's own description and the pixel's bytes in hex.
// Nothing for a frame without them.
void AppendPublishedPixels(std::string& out, const BridgeControls& bridge, uint64_t frame);

// "pixels: checked N, wrong W"
std::string PixelSummary(const PixelCheck& check);

}  // namespace host
