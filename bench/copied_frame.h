// A submitted frame as the baselines queue it: fresh arrays and text for every frame, the
// context pointed to, not owned. Kept here, apart from the plugin's own queued frame, so
// that the baselines stay what they are while the plugin's queue changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "murven_capture.h"
#include "vun/plom/resources.h"

namespace bench {

struct CopiedFrame {
    int32_t sessionId = 0;
    std::vector<CameraDesc> cameras;
    std::string metadata;
    vun::plom::ResourceContext* context = nullptr;  // not owned
    std::vector<TextureBinding> bindings;

    static CopiedFrame From(const RenderFrame& frame) {
        CopiedFrame copy;
        copy.sessionId = frame.sessionId;
        copy.cameras.assign(frame.cameras, frame.cameras + frame.cameraCount);
        copy.metadata = frame.metadata;
        copy.context = frame.context;
        copy.bindings.assign(frame.bindings, frame.bindings + frame.bindingCount);
        return copy;
    }
};

}  // namespace bench
