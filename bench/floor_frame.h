// The machine's floor for one frame: the same bridge calls the plugin makes for it, with
// every key, value and texture record worked out beforehand, and nothing between the calls.
#pragma once

#include <string>
#include <vector>

#include "bridge_sdk/bridge_runtime.h"
#include "capture_protocol/texture_record.h"
#include "murven_capture.h"

namespace bench {

class FloorFrame {
public:
    // Takes its values from `frame` and its texture records from the frame's context.
    explicit FloorFrame(const RenderFrame& frame);

    // 3 + 14 per camera, 2 per binding, 1 publish.
    std::size_t callCount() const { return calls_.size(); }

    bool Send(bridge_sdk::ZamSDKSetFn set) const {
        bool ok = true;
        for (const Call& call : calls_) ok &= set(call.key, call.data, call.size, call.kind) != 0;
        return ok;
    }

private:
    struct Call {
        const char* key;
        const void* data;
        uint32_t size;
        uint32_t kind;
    };

    int32_t sessionId_;
    int32_t cameraCount_;
    std::string metadata_;
    std::vector<CameraDesc> cameras_;
    std::vector<bridge_protocol::TextureRecord> records_;
    std::string channel_ = "ZAM.MURVEN.GAME";
    std::vector<std::string> keys_;
    std::vector<Call> calls_;
};

}  // namespace bench
