#include "capture/render_event.h"

#include "capture/capture.h"
#include "capture/plugin_state.h"

namespace capture {
namespace {

void SendOldestFrame(CaptureShell& shell) {
    FrameQueue& frames = shell.capture().frames;
    QueuedFrame* frame = frames.Oldest();
    if (frame == nullptr) return;

    ProtocolSlot::Lease protocol(ProtocolSlot::Instance());
    if (!protocol) return;

    // A failed submit leaves the frame at the front, to be offered again next time.
    const bool failed = protocol->SubmitFrame(frame->sessionId, frame->cameras, frame->metadata) != Ok;
    shell.NoteSubmit(failed);
    if (failed) return;

    // Texture and publish results do not hold the frame back. A missing id yields an
    // empty resource, and the lookup leaves its entry in the context.
    for (const TextureBinding& binding : frame->bindings) {
        auto& resources = frame->context->resources;
        protocol->SetTexture(binding.cameraIndex, resources[binding.colorTextureId], Color);
        protocol->SetTexture(binding.cameraIndex, resources[binding.depthTextureId], Depth);
    }
    protocol->Publish();
    frames.DropSent();
}

}  // namespace

void OnRenderEvent(int, void* data) noexcept {
    if (data == nullptr) return;
    CaptureShell* shell = CaptureShell::FromHandle(data);
    if (!shell->Enter()) return;
    try {
        SendOldestFrame(*shell);
    } catch (...) {
        // Only the context's lookup can throw (no memory for an entry): the frame stays
        // queued and is offered again.
    }
    shell->Leave();
}

}  // namespace capture
