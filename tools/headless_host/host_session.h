// A run's session: what must exist before the first frame and go again after the last, the
// graphics device, the bridge with its seeded store, the capture and its registered textures,
// kept in one place so that tear-down undoes exactly what set-up did, also when set-up stops
// half-way, and so that the driver and the summary read one account of what the run had.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge_controls.h"
#include "frame_marks.h"
#include "graphics_device.h"
#include "host_run.h"
#include "murven_capture.h"
#include "plugin_api.h"

namespace host {

// Failures by call and code, in a stable order for the summary.
using FailureTable = std::map<std::pair<std::string, uint32_t>, uint64_t>;

void Fail(FailureTable& failures, const char* call, ErrorCode code);

// Tells after each render event whether a frame reached the bridge and which one. Before
// the event the published channel name is emptied and camera 0's frame index set to a
// value no frame carries, so what is found afterwards was written by that event. Values
// are overwritten in place rather than erased, so that the bridge's own writes during the
// timed event cost what they cost in a game.
struct Arrival {
    bool published = false;
    std::optional<int32_t> frame;  // camera 0's frame index, when a camera arrived
};

class BridgeObserver {
public:
    // The plugin publishes on the frame channel of its source name.
    explicit BridgeObserver(const BridgeControls& bridge);

    void BeforeEvent() const;
    Arrival AfterEvent() const;

private:
    const BridgeControls& bridge_;
    const std::string frameChannel_;
    mutable std::string channel_;  // what the last event published, at the frame channel's size
    const std::string frameIndexKey_;
};

// Everything that lives from set-up to tear-down of one run.
struct Session {
    const PluginApi& api;
    const RunConfig& config;
    std::unique_ptr<GraphicsDevice> device;
    std::optional<BridgeControls> bridge;
    Capture* capture = nullptr;
    bool protocolCreated = false;
    uint32_t texturedCameras = 0;
    std::vector<TextureBinding> bindings;
    std::vector<CameraTextures> textures;  // by camera index, as bound
};

bool SetUp(Session& s, FailureTable& failures);
void TearDown(Session& s);

}  // namespace host
