#include "capture/capture.h"

#include <memory>
#include <mutex>
#include <vector>

#include "capture/bounded_wait.h"
#include "capture/plugin_state.h"

namespace capture {
namespace {

struct Shells {
    std::mutex mutex;
    std::vector<std::unique_ptr<CaptureShell>> all;
    std::vector<CaptureShell*> free;
};

Shells& shells() {
    static Shells instance;
    return instance;
}

}  // namespace

Capture* CaptureRegistry::Create() noexcept {
    try {
        Shells& s = shells();
        std::lock_guard lock(s.mutex);
        CaptureShell* shell = nullptr;
        if (!s.free.empty()) {
            shell = s.free.back();
        } else {
            // Every shell may be free at once: Destroy puts shells back without allocating.
            s.all.reserve(s.all.size() + 1);
            s.free.reserve(s.all.size() + 1);
            s.all.push_back(std::make_unique<CaptureShell>());
            shell = s.all.back().get();
            s.free.push_back(shell);
        }
        new (shell->storage_) Capture();
        s.free.pop_back();
        // Publishes the constructed capture to render events that read the state.
        shell->state_.store(ShellState::Live);
        return shell->handle();
    } catch (...) {
        return nullptr;
    }
}

void CaptureRegistry::Destroy(Capture* capture) noexcept {
    CaptureShell* shell = CaptureShell::FromHandle(capture);
    if (shell == nullptr) return;
    const ShellState state = shell->state_.load();
    if (state == ShellState::Free) return;

    if (state == ShellState::Live) {
        // Give the render thread the chance to send what is queued, unless it cannot.
        FrameQueue& frames = capture->frames;
        WaitForRenderThread([&] {
            return frames.ApproxSize() == 0 || !ProtocolSlot::Instance().HasProtocol() ||
                   shell->lastSubmitFailed_.load(std::memory_order_relaxed);
        });
        // From here render events turn away.
        shell->state_.store(ShellState::Closing);
    }
    // Wait for an event already inside to leave. A capture whose earlier destruction gave
    // up here stays closing, and a later DestroyCapture finishes it once the event is out.
    if (!WaitForRenderThread([&] { return shell->eventsInside_.load() == 0; })) return;

    capture->~Capture();
    shell->lastSubmitFailed_.store(false, std::memory_order_relaxed);
    Shells& s = shells();
    std::lock_guard lock(s.mutex);
    shell->state_.store(ShellState::Free);
    s.free.push_back(shell);  // capacity reserved when the shell was made
}

}  // namespace capture
