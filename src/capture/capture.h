// The capture object behind the opaque handle, and the shells that keep handles safe to
// hand to a late render event.
//
// A capture lives in a shell that is never freed while the library is loaded: destroying
// a capture destroys its contents and marks the shell free for the next CreateCapture.
// A render event therefore may always read a shell's state, even for a destroyed
// capture, and it does nothing unless the state says live.
//
// A handle is not the capture's address: it is the shell's address with the shell's
// generation in the top 16 bits, which user-space addresses never use. Each capture made
// in a shell gets the next generation, so a handle of a destroyed capture never names the
// capture that reuses its shell, and a late render event or a stale call through it does
// nothing. Generations never reach 0, so a handle is never a usable pointer: code that
// forgot to decode one faults at once instead of reading the shell.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "capture/contract_guard.h"
#include "capture/frame_queue.h"
#include "capture/refused_frames.h"
#include "murven_capture.h"
#include "vun/plom/resources.h"

struct Capture {
    vun::plom::ResourceContext context;
    std::vector<RequestedCamera> requestedCameras;
    capture::FrameQueue frames;
    capture::RefusedFrames refusals;
};

namespace capture {

static_assert(sizeof(void*) == 8, "handles carry a generation in the pointer's top 16 bits");

enum class ShellState : uint32_t { Free, Live, Closing };

class alignas(64) CaptureShell {
public:
    static constexpr unsigned kGenerationShift = 48;
    static constexpr uintptr_t kAddressMask = (uintptr_t{1} << kGenerationShift) - 1;

    static CaptureShell* FromHandle(const void* handle) {
        return reinterpret_cast<CaptureShell*>(reinterpret_cast<uintptr_t>(handle) & kAddressMask);
    }
    static uint32_t GenerationOf(const void* handle) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) >> kGenerationShift);
    }

    Capture& capture() { return *std::launder(reinterpret_cast<Capture*>(storage_)); }
    // The handle of the capture the shell holds now.
    Capture* handle() const {
        return reinterpret_cast<Capture*>(reinterpret_cast<uintptr_t>(this) |
                                          (uintptr_t{Generation(tag_.load())} << kGenerationShift));
    }
    // True while the capture that `handle` names is the shell's live one.
    bool IsLive(const void* handle) const { return tag_.load() == Tag(ShellState::Live, GenerationOf(handle)); }

    // Render thread: a render event enters and leaves the capture through these. Entering
    // counts the event in before it reads the state, so that a destroyer which has marked
    // the shell closing and then sees no event inside knows that none will touch it.
    bool Enter(const void* handle) {
        const uint64_t before = events_.fetch_add(kEntered);
        if (IsLive(handle)) {
            ContractGuard::RenderEventEntered(Inside(before));
            return true;
        }
        Leave();
        return false;
    }
    void Leave() { events_.fetch_add(kLeft); }
    void NoteSubmit(bool failed) { lastSubmitFailed_.store(failed, std::memory_order_relaxed); }

    // Script thread, Debug builds only: brackets each call that takes the handle.
    ContractGuard& scriptCalls() { return scriptCalls_; }

    // Holds a capture, or an event is inside.
    bool InUse() const { return State(tag_.load()) != ShellState::Free || Inside(events_.load()) != 0; }

private:
    friend class CaptureRegistry;

    static constexpr uint32_t Tag(ShellState state, uint32_t generation) {
        return static_cast<uint32_t>(state) << 16 | generation;
    }
    static constexpr uint32_t Generation(uint32_t tag) { return tag & 0xFFFFu; }
    static constexpr ShellState State(uint32_t tag) { return static_cast<ShellState>(tag >> 16); }

    // One word counts both the events inside (low half) and the events that have left
    // (high half), so that the destroyer can tell an idle render thread from a busy one
    // while each event still makes only its two atomic steps.
    static constexpr uint64_t kEntered = 1;
    static constexpr uint64_t kLeft = (uint64_t{1} << 32) - 1;  // one in fewer, one more out
    static constexpr uint32_t Inside(uint64_t events) { return static_cast<uint32_t>(events); }

    alignas(Capture) unsigned char storage_[sizeof(Capture)];
    // The state and the generation of the capture it applies to, read in one load.
    std::atomic<uint32_t> tag_{Tag(ShellState::Free, 0)};
    [[no_unique_address]] ContractGuard scriptCalls_;
    // Written by every render event; a line apart from the tag, which every submit reads.
    alignas(64) std::atomic<uint64_t> events_{0};
    std::atomic<bool> lastSubmitFailed_{false};
};

// Script thread: creates, finds and destroys captures.
class CaptureRegistry {
public:
    // The handle of a new capture; null when memory cannot be had.
    static Capture* Create() noexcept;
    // The capture a handle names while it is live, else null (null, destroyed or stale
    // handles).
    static Capture* Find(const Capture* handle) {
        if (handle == nullptr) return nullptr;
        CaptureShell* shell = CaptureShell::FromHandle(handle);
        return shell->IsLive(handle) ? &shell->capture() : nullptr;
    }
    // Waits for the render thread to drain the queue, for as long as it is seen at work
    // (bounded), then for any render event inside the capture to leave (bounded), then
    // destroys it. If a render event does not leave in time, the capture is left closing
    // rather than freed under it; calling Destroy again once the event has left finishes
    // the destruction. A handle of an earlier capture in the same shell does nothing.
    static void Destroy(Capture* handle) noexcept;
};

}  // namespace capture
