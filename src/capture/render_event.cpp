#include "capture/render_event.h"

#include "capture/capture.h"
#include "capture/plugin_state.h"

namespace capture {
namespace {

void SendOldestFrame(CaptureShell& shell) {
    Capture& capture = shell.capture();
    FrameQueue& frames = capture.frames;
    QueuedFrame* frame = frames.Oldest();
    if (frame == nullptr) return;

    ProtocolSlot::Lease protocol(ProtocolSlot::Instance());
    if (!protocol) return;

    // A failed submit leaves the frame at the front, to be offered again next time,
    // unless the protocol has refused it too often; then the next frame goes next time.
    const ErrorCode submitted = protocol->SubmitFrame(frame->sessionId, frame->cameras, frame->metadata);
    shell.NoteSubmit(submitted != Ok);
    if (submitted != Ok) {
        if (capture.refusals.Refused(submitted)) frames.DropOldest();
        return;
    }
    capture.refusals.Taken();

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
    // The handle names a shell and the capture it held; a capture destroyed since, or a
    // newer one in the same shell, turns the event away.
    CaptureShell* shell = CaptureShell::FromHandle(data);
    if (!shell->Enter(data)) return;
    try {
        SendOldestFrame(*shell);
    } catch (...) {
        // Only the context's lookup can throw (no memory for an entry): the frame stays
        // queued and is offered again.
    }
    shell->Leave();
}

}  // namespace capture
