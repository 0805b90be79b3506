// The frame path in its plainest form, step by step, with nothing made faster: a queue of
// fresh frame records (each submit allocates the arrays and the text, each render event
// frees them), the frame keys cached for one camera count and all rebuilt when the count
// changes, the protocol behind an abstract interface, a checked downcast of the render
// buffer that takes an owner of its own, and the texture keys and the channel name formed
// on every call. The benchmarks hold the plugin against it to show what its own work
// saves over the straightforward one.
#pragma once

#include <readerwriterqueue/readerwriterqueue.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge_sdk/bridge_runtime.h"
#include "copied_frame.h"
#include "murven_capture.h"
#include "vun/plom/resources.h"

namespace bench {

// The three render-thread operations of a capture protocol.
class LiteralProtocol {
public:
    virtual ~LiteralProtocol() = default;
    virtual ErrorCode SubmitFrame(int32_t sessionId, const std::vector<CameraDesc>& cameras,
                                  const std::string& metadata) = 0;
    virtual ErrorCode SetTexture(uint32_t cameraIndex, const std::shared_ptr<vun::plom::Resource>& resource,
                                 TextureKind kind) = 0;
    virtual ErrorCode Publish() = 0;
};

// Over the given runtime's ZamSDKSet.
std::unique_ptr<LiteralProtocol> MakeLiteralBridgeProtocol(bridge_sdk::ZamSDKSetFn set, std::string sourceName);

class LiteralFramePath {
public:
    LiteralFramePath(bridge_sdk::ZamSDKSetFn set, std::string sourceName)
        : protocol_(MakeLiteralBridgeProtocol(set, std::move(sourceName))) {}

    // Script thread: copies the frame into a new queue entry.
    void Submit(const RenderFrame& frame);
    // Render thread: sends the oldest frame and drops the rest. False when nothing was
    // queued or the frame's values were not written.
    bool RenderEvent();
    // Either thread.
    bool Empty() const { return frames_.size_approx() == 0; }

private:
    std::unique_ptr<LiteralProtocol> protocol_;
    moodycamel::ReaderWriterQueue<CopiedFrame> frames_{15};
};

}  // namespace bench
