// The machine's floor for one frame: the same bridge calls the plugin makes for it, with
// every key, value and texture record worked out beforehand, and nothing between the calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge_sdk/bridge_runtime.h"
#include "capture_protocol/texture_record.h"
#include "murven_capture.h"
#include "platform/d3d11.h"
#include "vun/plom/resources.h"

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

    // The same, with the calls outside the plugin that each texture record needs and that
    // no implementation can leave out: the graphics library's render-buffer cast of the
    // texture's resource and the texture's Direct3D description, the record's format then
    // taken from it. Resource and texture are found beforehand.
    bool SendWithLibraryCalls(bridge_sdk::ZamSDKSetFn set);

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
    struct TextureSource {
        std::shared_ptr<vun::plom::Resource> resource;
        ID3D11Texture2D* texture;
    };
    std::vector<TextureSource> sources_;  // one per record
    std::string channel_;                 // the frame channel the plugin publishes on
    std::vector<std::string> keys_;
    std::vector<Call> calls_;
};

}  // namespace bench
