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
            s.all.reserve(s.all.size() + 1);
            s.free.reserve(s.free.size() + 1);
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
    if (shell == nullptr || !shell->IsLive()) return;

    // Give the render thread the chance to send what is queued, unless it cannot.
    FrameQueue& frames = capture->frames;
    WaitForRenderThread([&] {
        return frames.ApproxSize() == 0 || !ProtocolSlot::Instance().HasProtocol() ||
               shell->lastSubmitFailed_.load(std::memory_order_relaxed);
    });

    // From here render events turn away; wait for one already inside to leave.
    shell->state_.store(ShellState::Closing);
    if (!WaitForRenderThread([&] { return shell->eventsInside_.load() == 0; })) return;

    capture->~Capture();
    shell->lastSubmitFailed_.store(false, std::memory_order_relaxed);
    Shells& s = shells();
    std::lock_guard lock(s.mutex);
    shell->state_.store(ShellState::Free);
    s.free.push_back(shell);  // capacity reserved when the shell was made
}

}  // namespace capture
