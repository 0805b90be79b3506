// The main job: drives the plugin as an engine and a game would, on a script thread and
// a render thread, and reports what became of every frame and what each call cost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host_options.h"
#include "plugin_api.h"
#include "requested_poses.h"

namespace host {

struct RunConfig {
    bool bridge = false;
    uint64_t frames = 0;             // 0: no frame limit
    double seconds = 0;              // 0: no time limit
    double fps = 60;                 // 0: as fast as possible
    RequestedPoses poses;            // what the stand-in application requests (bridge)
    std::string dumpPath;            // where to write what reached the bridge; empty for none
    std::string zamAppDefault;       // the companion application folder when ZAM_APP_PATH is unset
    Pacing pacing = Pacing::Engine;  // Engine needs fps above 0
    double lag = 1.0;                // Engine: render event k runs `lag` periods after submit k
    uint64_t stall = 0;              // Engine: render events left out once, mid-run
    std::optional<uint64_t> refuse;  // bridge: the frame the stand-in refuses whenever it is offered
};

// Exit codes of a run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailures = 1;  // the run completed, but calls failed or frames went astray
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSetup = 3;  // the plugin, the bridge or the capture could not be set up

int RunHost(const PluginApi& api, const RunConfig& config);

}  // namespace host
