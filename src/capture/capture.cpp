#include "capture/capture.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "capture/bounded_wait.h"
#include "capture/plugin_state.h"

namespace capture {
namespace {

// Shells still in use when the library's statics were destroyed: a render event may yet
// run in one, so they stay allocated until the process ends, reachable from here.
std::vector<std::unique_ptr<CaptureShell>>* shellsLeftInUse = nullptr;

struct Shells {
    std::mutex mutex;
    std::vector<std::unique_ptr<CaptureShell>> all;
    std::vector<CaptureShell*> free;

    // At exit or unload, shells that hold a capture or an event are left to the operating
    // system; only those that are free and empty are freed.
    ~Shells() {
        std::vector<std::unique_ptr<CaptureShell>> inUse;
        for (std::unique_ptr<CaptureShell>& shell : all) {
            if (shell->InUse()) inUse.push_back(std::move(shell));
        }
        if (!inUse.empty()) shellsLeftInUse = new std::vector<std::unique_ptr<CaptureShell>>(std::move(inUse));
    }
};

Shells& shells() {
    static Shells instance;
    return instance;
}

bool FitsInAHandle(const CaptureShell* shell) {
    return (reinterpret_cast<uintptr_t>(shell) & ~CaptureShell::kAddressMask) == 0;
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
            auto made = std::make_unique<CaptureShell>();
            if (!FitsInAHandle(made.get())) return nullptr;
            // Every shell may be free at once: Destroy puts shells back without allocating.
            s.all.reserve(s.all.size() + 1);
            s.free.reserve(s.all.size() + 1);
            s.all.push_back(std::move(made));
            shell = s.all.back().get();
            s.free.push_back(shell);
        }
        new (shell->storage_) Capture();
        s.free.pop_back();
        const uint32_t generation = CaptureShell::Generation(shell->tag_.load()) % 0xFFFFu + 1;
        // Publishes the constructed capture to render events that read the tag.
        shell->tag_.store(CaptureShell::Tag(ShellState::Live, generation));
        return shell->handle();
    } catch (...) {
        return nullptr;
    }
}

void CaptureRegistry::Destroy(Capture* handle) noexcept {
    if (handle == nullptr) return;
    CaptureShell* shell = CaptureShell::FromHandle(handle);
    const ContractGuard::Scope oneScriptThread(shell->scriptCalls_);
    const uint32_t generation = CaptureShell::GenerationOf(handle);
    const uint32_t tag = shell->tag_.load();
    if (CaptureShell::Generation(tag) != generation || CaptureShell::State(tag) == ShellState::Free) return;

    if (CaptureShell::State(tag) == ShellState::Live) {
        // Give the render thread the chance to send what is queued, unless it cannot, or
        // shows no sign of coming: an idle render thread (its command buffer removed, say)
        // must not freeze the game for the whole patience.
        FrameQueue& frames = shell->capture().frames;
        uint64_t seen = shell->events_.load();
        WaitForRenderThread(
            [&] {
                return frames.ApproxSize() == 0 || !ProtocolSlot::Instance().HasProtocol() ||
                       shell->lastSubmitFailed_.load(std::memory_order_relaxed);
            },
            [&] {
                const uint64_t now = shell->events_.load();
                const bool busy = now != seen || CaptureShell::Inside(now) != 0;
                seen = now;
                return busy;
            });
        // From here render events turn away.
        shell->tag_.store(CaptureShell::Tag(ShellState::Closing, generation));
    }
    // Wait for an event already inside to leave. A capture whose earlier destruction gave
    // up here stays closing, and a later DestroyCapture finishes it once the event is out.
    if (!WaitForRenderThread([&] { return CaptureShell::Inside(shell->events_.load()) == 0; })) return;

    shell->capture().~Capture();
    shell->lastSubmitFailed_.store(false, std::memory_order_relaxed);
    Shells& s = shells();
    std::lock_guard lock(s.mutex);
    // The generation stays, so that this handle keeps naming no capture.
    shell->tag_.store(CaptureShell::Tag(ShellState::Free, generation));
    s.free.push_back(shell);  // capacity reserved when the shell was made
}

}  // namespace capture
