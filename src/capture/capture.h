// The capture object behind the opaque handle, and the shells that keep handles safe to
// hand to a late render event.
//
// A capture lives in a shell that is never freed while the library is loaded: destroying
// a capture destroys its contents and marks the shell free for the next CreateCapture.
// A render event therefore may always read a shell's state, even for a destroyed
// capture, and it does nothing unless the state says live.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "capture/frame_queue.h"
#include "capture/refused_frames.h"
#include "murven_capture.h"
#include "vun/plom/resources.h"

struct Capture {
    // First member: the handle and GetResourceContext give the same address.
    vun::plom::ResourceContext context;
    std::vector<RequestedCamera> requestedCameras;
    capture::FrameQueue frames;
    capture::RefusedFrames refusals;
};

namespace capture {

enum class ShellState : uint32_t { Free, Live, Closing };

class alignas(64) CaptureShell {
public:
    static CaptureShell* FromHandle(void* handle) { return static_cast<CaptureShell*>(handle); }

    Capture& capture() { return *std::launder(reinterpret_cast<Capture*>(storage_)); }
    Capture* handle() { return &capture(); }
    bool IsLive() const { return state_.load() == ShellState::Live; }

    // Render thread: a render event enters and leaves the capture through these.
    bool Enter() {
        eventsInside_.fetch_add(1);
        if (IsLive()) return true;
        Leave();
        return false;
    }
    void Leave() { eventsInside_.fetch_sub(1); }
    void NoteSubmit(bool failed) { lastSubmitFailed_.store(failed, std::memory_order_relaxed); }

private:
    friend class CaptureRegistry;

    // Capture at offset 0, so that a handle is also the shell's address.
    alignas(Capture) unsigned char storage_[sizeof(Capture)];
    std::atomic<ShellState> state_{ShellState::Free};
    // Written by every render event; a line apart from the state, which every submit reads.
    alignas(64) std::atomic<uint32_t> eventsInside_{0};
    std::atomic<bool> lastSubmitFailed_{false};
};

// Script thread: creates and destroys captures.
class CaptureRegistry {
public:
    // Null when memory cannot be had.
    static Capture* Create() noexcept;
    // Waits for the render thread to drain the queue (bounded), then for any render event
    // inside the capture to leave (bounded), then destroys it. If a render event does not
    // leave in time, the capture is left closing rather than freed under it; calling
    // Destroy again once the event has left finishes the destruction.
    static void Destroy(Capture* capture) noexcept;
    static bool IsLive(const Capture* capture) {
        return capture != nullptr && CaptureShell::FromHandle(const_cast<Capture*>(capture))->IsLive();
    }
};

}  // namespace capture
